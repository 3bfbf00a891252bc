// Writing a whole file of the channel kit or of its synthetic DEM: the bytes as they are (text with
// LF line ends), replacing an earlier file. A file that cannot be written throws std::runtime_error
// naming it.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrand::channel_kit {

inline void write_kit_file(const std::string& name, std::string_view content) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  f.close();
  if (!f) throw std::runtime_error("channel kit: cannot write " + name);
}

}  // namespace kestrand::channel_kit
