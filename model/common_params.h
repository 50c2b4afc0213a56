#pragma once
// The program's service parameters: its version, its legal text and the operating system. The
// document holds one and saves it at the head of every configuration file; the version it holds
// there tells which layout the rest of the file has.

#include "model/invisible_element.h"

namespace model {

class CommonParams : public InvisibleElement {
public:
  static constexpr RuntimeClass kRuntimeClass{"CommonParams", "InvisibleElement"};
  static constexpr int kImage = 20;

  const RuntimeClass& GetRuntimeClass() const override { return kRuntimeClass; }
  // The three parameters with the build's version and copyright and the uname text; the maker's
  // Devices key gets "name" and "version" where they are missing.
  void CreateParameters() override;
  std::string GetTypeName() const override;
  int GetImageIndex() const override { return kImage; }
  int GetSelectedImageIndex() const override { return kImage; }

  // The names of the three parameters.
  static const char* VersionName();
  static const char* CopyrightName();
  static const char* SystemName();
};

}  // namespace model
