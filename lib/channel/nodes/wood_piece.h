// Large-wood pieces (`LWDPIECETYPE`), the pair of files that record them and their moves
// (`LWDPIECEDATAFILETYPE`: a piece file of 86-byte records and a location file of 32-byte records,
// each record in a fixed-length slot, little-endian) and `PieceList`, which reads a piece file back.
// Record numbers are 1-based. A file operation leaves the file's `status` 0 on success and -1 after
// a failure or at the end of the file; failed opens, writes and closes and damaged records are
// reported at once ("... in Piece_Module").
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_units.h"

namespace kestrand {

// One piece. The pieces lying at one node form a list through `next_piece`, headed by the node's
// `pieces`; both are plain links: pieces are owned through shared pointers (by the node list that
// holds them, or by a `LWDPIECELISTTYPE`).
struct LWDPIECETYPE {
  std::int64_t piece_id = 0;
  std::array<float, 2> diam{};  // diameters at the two ends
  float piece_length = 0.0f;
  float in_channel = 0.0f;       // fraction lying in the channel, 0 to 1
  std::int32_t decay_class = 0;  // 1 or 2; any other class has no decay rates and never decays
  std::int32_t extra_int = 0;
  std::int32_t recruit_year = 0;
  std::int64_t origin_node = 0;
  std::int64_t at_node = 0;  // 0 once decayed
  double extra_r8a = 0.0;
  double extra_r8b = 0.0;
  float extra_a = 0.0f;
  float extra_b = 0.0f;
  std::string piece_code;  // two characters in the piece file
  LWDPIECETYPE* next_piece = nullptr;

  std::int64_t PieceID() const { return piece_id; }
  std::int32_t DecayClass() const { return decay_class; }
  float PieceExtraB() const { return extra_b; }
  float PieceExtraA() const { return extra_a; }
  // Travel distance in one step given the span density at the piece's node, the channel width and
  // a mobility term; 0 when the piece stays. A piece longer than 1.5 widths stays without a draw;
  // otherwise one draw decides whether it moves and, when it does, a second gives the distance
  // (mean 312.5) and the piece becomes wholly in-channel.
  float TransportDistance(float spanDensity, float width, float mobility);
  float PieceVolume() const;
  float InChannelVolume() const { return PieceVolume() * InChannelFraction(); }
  float PieceLength() const { return piece_length; }
  float MeanDiameter() const { return (diam[0] + diam[1]) * 0.5f; }
  float InChannelFraction() const { return in_channel; }
  std::int64_t PieceNode() const { return at_node; }
  void SetPieceNode(std::int64_t node) { at_node = node; }
  std::int32_t PieceExtraInt() const { return extra_int; }
  std::int32_t RecruitYear() const { return recruit_year; }
  // True when the piece has decayed by `year`: its mean diameter shrunk by the class's yearly rates
  // (in and out of the channel, weighted by `in_channel`) below 0.1. Never at an age of 0 or less.
  bool IsDecayed(std::int32_t year) const;
};

// The pieces of a piece file (`PieceList`): list[k - 1] is the piece whose `piece_id` is k.
struct LWDPIECELISTTYPE {
  std::int32_t npieces = 0;
  std::int32_t max_extra_int = 0;
  std::int32_t first_year = 0;  // smallest recruit year (2147483647 for a file without pieces)
  std::int32_t last_year = 0;
  std::vector<std::shared_ptr<LWDPIECETYPE>> list;
};

class LWDPIECEDATAFILETYPE {
 public:
  static constexpr std::int32_t kPieceRecordBytes = 86;
  static constexpr std::int32_t kLocationRecordBytes = 32;

  std::int32_t status = 0;
  std::int32_t piece_unit = 0;
  std::int32_t loc_unit = 0;
  std::int32_t first_rec = 0;  // a rewind makes record first_rec + 1 the next one read
  std::int64_t piece_rec = 0;  // last piece record read or written
  std::int64_t loc_rec = 0;    // last location record read or written

  // Writes the piece as the next piece record, with (x, y) as its position.
  void AppendPiece(const LWDPIECETYPE& piece, double x, double y);
  // Reads the next piece record into a new piece (`at_node` = `origin_node`); null at the end of the
  // file or on a failed read (a record cut short is reported).
  std::shared_ptr<LWDPIECETYPE> ReadNextPiece();
  // Writes the location record (piece_id, at_node, x, y), x and y 0.0 when absent, preceded by a
  // year header (-1, year, -1.0, -1.0) when `year` differs from the last header written in the run.
  void WritePieceLocation(const LWDPIECETYPE& piece, std::int32_t year,
                          std::optional<double> x = std::nullopt, std::optional<double> y = std::nullopt);
  // Reads the next location record. A year header (x below 0) gives its year and node -1, a
  // location record its node and year -1; id, x and y are the fields as read.
  void ReadPieceLocation(std::int64_t& id, std::int32_t& year, std::int64_t& node, double& x, double& y);
  void RewindPieceFile() { piece_rec = first_rec; }
  // Reads the piece file from the next record to its end twice: once to count and find the extra
  // integer and year ranges, then, after a rewind, to keep every piece under its identifier.
  LWDPIECELISTTYPE PieceList();

  // Opening and closing (the files are `base` + "_piece.dat" and `base` + "_loc.dat"): `create`
  // makes both anew, replacing files of those names; otherwise both must exist. Slots may be longer
  // than the records (at least 86 and 32 bytes); the bytes beyond a record are written as zeros.
  void open_piece_files(std::string_view base, bool create, std::int32_t pieceSlot = kPieceRecordBytes,
                        std::int32_t locationSlot = kLocationRecordBytes);
  // Closes both files, checking each close; the units are released.
  void close_piece_files();
  const std::string& piece_file_name() const { return piece_name_; }
  const std::string& location_file_name() const { return loc_name_; }

 private:
  BinaryFile piece_file_;
  BinaryFile loc_file_;
  std::string piece_name_;
  std::string loc_name_;
  std::int32_t piece_slot_ = kPieceRecordBytes;
  std::int32_t loc_slot_ = kLocationRecordBytes;
  bool write_location(std::int64_t a, std::int64_t b, double x, double y);
};

// Byte images of the two records (little-endian, at the offsets of the file layouts).
std::array<unsigned char, LWDPIECEDATAFILETYPE::kPieceRecordBytes> piece_record_bytes(
    const LWDPIECETYPE& piece, double x, double y);
std::array<unsigned char, LWDPIECEDATAFILETYPE::kLocationRecordBytes> location_record_bytes(std::int64_t a,
                                                                                            std::int64_t b,
                                                                                            double x,
                                                                                            double y);

// Run-wide state of the wood-piece module. `reset()` returns it to the start of a run.
struct PieceModuleState {
  // The 64-bit KISS generator: a multiply-with-carry part (x, carry c), a xorshift part (y) and a
  // linear congruential part (z), never reseeded within a run.
  std::uint64_t x = 112345657023465678ULL;
  std::uint64_t c = 436872614921912341ULL;
  std::uint64_t y = 761815614321624330ULL;
  std::uint64_t z = 636243663623456109ULL;
  std::int64_t piece_count = 0;    // pieces made in the run: the last `piece_id` given
  std::int32_t last_loc_year = 0;  // year of the last year header written to any location file

  // The next 64-bit value of the generator.
  std::uint64_t next_kiss();
  // The next uniform number: |value read as a signed 64-bit integer| x 2^-63, in single precision.
  float uniform();
  void reset() { *this = PieceModuleState(); }
};
PieceModuleState& piece_module_state();

}  // namespace kestrand
