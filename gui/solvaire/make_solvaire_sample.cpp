// make-solvaire-sample <folder> [variant | all]: writes the station picker's four data files for
// 49 synthetic states into <folder> (the good data set unless a variant is named; "all" writes
// every variant into a sub-folder of its name). Exit status 0 on success, 1 on an error.
#include <cstdio>
#include <string>

#include "solvaire/core/sample_data.h"

int main(int argc, char** argv) {
  using namespace kestrand::solvaire;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make-solvaire-sample <folder> [variant | all]\nvariants:");
    for (auto name : sample_variant_names())
      std::fprintf(stderr, " %.*s", static_cast<int>(name.size()), name.data());
    std::fprintf(stderr, "\n");
    return 1;
  }
  const std::string folder = argv[1];
  const std::string which = argc == 3 ? argv[2] : "good";
  std::string error;
  if (which == "all") {
    for (auto name : sample_variant_names()) {
      SampleVariant v;
      sample_variant_from_name(name, v);
      if (!write_sample_data(folder + "/" + std::string(name), v, &error)) {
        std::fprintf(stderr, "make-solvaire-sample: %s\n", error.c_str());
        return 1;
      }
    }
    return 0;
  }
  SampleVariant v;
  if (!sample_variant_from_name(which, v)) {
    std::fprintf(stderr, "make-solvaire-sample: unknown variant %s\n", which.c_str());
    return 1;
  }
  if (!write_sample_data(folder, v, &error)) {
    std::fprintf(stderr, "make-solvaire-sample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
