// A machine on the in-memory console, and helpers to read its pages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/memory_console.h"
#include "platform/memory_files.h"
#include "textui/textui.h"

namespace k4::testing {

struct UiMachine {
  explicit UiMachine(bool mouse = true) : console(mouse) {}
  UiMachine(int rows, int columns) : console(rows, columns) {}
  std::unique_ptr<MemoryFileServices> files = MakeMemoryFileServices();
  TestConsole console;
  Machine m = console.MachineFor(*files);
  VideoAdapter& video = console.video;
  ScriptedKeyboard& keyboard = console.keyboard;
};

// Columns from..from+length-1 (1-based) of a row's text or attributes.
inline std::string Text(const VideoAdapter& v, int page, int row, int from, int length) {
  return v.RowText(page, row).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(length));
}
inline std::string Attrs(const VideoAdapter& v, int page, int row, int from, int length) {
  return v.RowAttrs(page, row).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(length));
}
inline std::string Repeat(int count, std::uint8_t byte) {
  return std::string(static_cast<std::size_t>(count), static_cast<char>(byte));
}

}  // namespace k4::testing
