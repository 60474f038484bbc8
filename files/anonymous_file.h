#pragma once
// A temporary file that has no name anyone can find: the space a command needs beyond memory
// (records sorted in runs, say). It is removed by the system when closed, or when the process
// ends in any way, so nothing is ever left behind in a user's folder or the temporary one.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace tarvos {

struct AnonymousFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using AnonymousFile = std::unique_ptr<std::FILE, AnonymousFileCloser>;

// Opens a new anonymous file for reading and writing in binary; null on failure, with why in
// reason (the system's words).
AnonymousFile openAnonymousFile(std::string& reason);

// Moves the file's position to offset bytes from its start, beyond 2 GiB where long is 32 bits.
bool seekAnonymousFile(std::FILE* file, std::uint64_t offset);

}  // namespace tarvos
