#pragma once
// What the key blocks need of the device to link a key to an output element: the key-assignment
// entries of its structure tables, the two object boundaries of the scheme's layout, and the object
// the assignment semaphores give a key. The device implements it; the model knows nothing more of it.

#include <array>

namespace model {

class Parameter;

class SchemeDevice {
public:
  // Structure-table type codes of the key assignments.
  static constexpr int kObjectCountCode = 200;  // one entry: the number of control objects
  static constexpr int kKeyCountCode = 114;     // per object: the assignments in use, at most 8
  static constexpr int kKeyNumberCode = 112;    // per assignment (object * 8 + j): the key's number - 1
  static constexpr int kKeyOutputCode = 113;    // per assignment: the output element's reference
  static constexpr int kAssignmentsPerObject = 8;

  // The entry of the code's structure table; null when it is empty or outside the table.
  virtual Parameter* StructureEntry(int typeCode, int entry) const = 0;
  // The y of the lower edge of the first and of the second object's area on the scheme: a block
  // above the first lies in object 0, one above the second in object 1.
  virtual std::array<int, 2> ObjectBoundaries() const = 0;
  // The object (0 or 1) whose assignments hold the key number (the key's number - 1); negative when
  // none, several or a missing entry decide it.
  virtual int KeyObjectBySemaphores(int keyNumber) const = 0;

protected:
  ~SchemeDevice() = default;
};

}  // namespace model
