#pragma once
// Reads an extended dialog template (DLGTEMPLATEEX) out of the running program's resources, as
// the dialog manager reads it, so that a test can compare the template itself with its table.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvos::win32::test {

struct DialogItemResource {
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int id = 0;
  std::wstring className;  // predefined classes by name ("Button", "Edit", ...)
  std::wstring text;
};

struct DialogResource {
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool hasMenu = false;
  std::wstring title;
  int pointSize = 0;
  int weight = 0;
  bool italic = false;
  int charset = 0;
  std::wstring font;
  std::vector<DialogItemResource> items;
};

// Nothing when the template is missing or not an extended template.
std::optional<DialogResource> readDialogResource(int id);

}  // namespace tarvos::win32::test
