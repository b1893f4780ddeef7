// Reading a whole file that comes from outside (a request, a settings file) without
// trusting it: only a regular file is read, and never more than a cap. A path naming
// /dev/zero would otherwise fill memory, a FIFO would block the reader for ever.
#pragma once

#include <cstddef>
#include <string>

namespace kv {

// Reads the regular file at `path` into `bytes`. False, with a message naming the
// path in *error, when it cannot be opened, is not a regular file (device, FIFO,
// socket, folder) or holds more than maxBytes; `bytes` is then empty. Opening never
// blocks: a FIFO is recognised before anything is read from it.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                     std::string* error = nullptr);

}  // namespace kv
