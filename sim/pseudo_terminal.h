#pragma once
// A pseudo-terminal whose slave side stands in for the serial port of the device.

#include <string>

namespace sim {

class PseudoTerminal {
 public:
  // Throws std::runtime_error when no pseudo-terminal can be had.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  // Held open by the simulator itself, so that the master never sees a hang-up while no program
  // has the port open (and so that the slave's settings survive a program reopening it).
  int slave() const { return slave_; }
  const std::string& slavePath() const { return slavePath_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace sim
