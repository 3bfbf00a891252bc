/*
 * Reads shapefile components into arrays the caller owns and works out a record count from the
 * index header alone. `Load_shapefile` calls `load_component` for each requested array, which
 * sizes the file, makes room and then fills the array in chunks. Arrays filled before a failure
 * keep their bytes, and the failing one may already have its full size but only part of its data,
 * so the error list has to be consulted before the arrays are used.
 */
#include "variants/sediment/shapefile_load.h"

#include <algorithm>
#include <new>
#include <string>

#include "inputfile/utilities.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/text.h"

namespace kestrand::sediment {

namespace {

constexpr const char* kLoadRoutine = "Load_shapefile in Utilities";
constexpr std::int64_t kChunk = 8 << 20;

// Reads one component whole into `bytes`; false after its report.
bool load_component(const std::string& base, const char* ext, const char* object,
                    std::vector<std::uint8_t>& bytes, ErrorList& errors) {
  const std::string name = base + ext;
  const std::int64_t size = fsize(name);
  // Tested before the array is touched, so in this case it keeps its former contents.
  if (size < 1) {
    sediment::ReportError(
        errors, 1000, {.routine = kLoadRoutine, .message1 = "fsize returned zero file length for " + base});
    return false;
  }
  try {
    // The old storage is given up before the new is requested, so that both need not fit in memory
    // together.
    bytes.clear();
    bytes.shrink_to_fit();
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    sediment::ReportError(errors, 200, {.routine = kLoadRoutine, .objectName = object});
    return false;
  }
  UnitHold unit(name);
  BinaryFile file;
  if (!file.open_existing(name)) {
    sediment::ReportError(errors, 1, {.routine = kLoadRoutine, .fileName = name});
    return false;
  }
  // A file of 20,000,000 bytes is read as 8,388,608, 8,388,608 and 3,222,784 bytes; `at` serves as
  // both file offset and array offset.
  for (std::int64_t at = 0; at < size; at += kChunk) {
    const size_t n = static_cast<size_t>(std::min(kChunk, size - at));
    if (!file.read_at(at, bytes.data() + at, n)) {
      sediment::ReportError(errors, 3, {.routine = kLoadRoutine, .fileName = name});
      return false;
    }
  }
  return true;
}

}  // namespace

void Load_shapefile(std::string_view baseName, ErrorList& errors, std::vector<std::uint8_t>* shp,
                    std::vector<std::uint8_t>* dbf, std::vector<std::uint8_t>* shx) {
  if (shp == nullptr && dbf == nullptr && shx == nullptr) {
    sediment::ReportError(errors, 1000,
                          {.routine = kLoadRoutine, .message1 = "No shapefile components specified"});
    return;
  }
  const std::string base(trim_right(baseName));
  if (dbf != nullptr && !load_component(base, ".dbf", "dbf", *dbf, errors)) return;
  if (shp != nullptr && !load_component(base, ".shp", "shp", *shp, errors)) return;
  // Nothing follows this component, so its result needs no test; a failure is already in the list.
  if (shx != nullptr) load_component(base, ".shx", "shx", *shx, errors);
}

std::int32_t NumRecordsInShapefile(std::string_view baseName) {
  constexpr const char* routine = "NumRecordsInShapefile in DataTableModule";
  const std::string base(trim_right(baseName));
  const std::string name = base + ".shx";
  UnitHold unit(name);
  BinaryFile file;
  if (!file.open_existing(name)) {
    report_now(1, {.routine = routine, .fileName = base});
    return 0;
  }
  std::uint8_t bytes[4];
  if (!file.read_at(24, bytes, 4)) {
    report_now(5, {.routine = routine, .fileName = name});
    return 0;
  }
  const std::int64_t words = get_be<std::int32_t>(bytes);
  // The header takes 50 words (100 bytes) and each index entry 4 words (8 bytes): a length of 90
  // words gives (90 - 50) / 4 = 10 records.
  return static_cast<std::int32_t>((words - 50) / 4);
}

}  // namespace kestrand::sediment
