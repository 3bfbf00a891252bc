/*
 * Computes volume, decay and random transport of wood pieces and keeps them in a pair of files
 * with fixed-size slots, one for pieces and one for their yearly locations. Opening sets both
 * record counters to 0; each append or read first advances its file's counter, so reading and
 * writing share one position per file. `status` is -1 unless the last operation succeeded, and
 * callers test it after each call. The random generator and the year last headed in a location
 * file belong to one module-wide state, not to a piece or a file.
 */
#include "channel/nodes/wood_piece.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "inputfile/error_list.h"
#include "platform/endian.h"
#include "platform/run_state.h"

namespace kestrand {

namespace {

constexpr const char* kOpenRoutine = "open_piece_files in Piece_Module";
constexpr const char* kCloseRoutine = "close_piece_files in Piece_Module";
constexpr const char* kAppendPieceRoutine = "AppendPiece in Piece_Module";
constexpr const char* kReadNextPieceRoutine = "ReadNextPiece in Piece_Module";
constexpr const char* kWritePieceLocationRoutine = "WritePieceLocation in Piece_Module";
constexpr const char* kReadPieceLocationRoutine = "ReadPieceLocation in Piece_Module";
constexpr const char* kPieceListRoutine = "PieceList in Piece_Module";

// Yearly decay rates by decay class: for the part in the channel and the part outside it.
constexpr float kDecayInChannel[] = {0.02f, 0.03f};
constexpr float kDecayOutside[] = {0.04f, 0.06f};
constexpr float kDecayThreshold = 0.1f;
constexpr float kMeanTravel = 312.5f;

// Reads the data bytes of record `rec` (1-based) of a file of `slot`-byte slots. False at the end
// of the file (no report) or when the record is cut short or unreadable (reported).
bool read_record(const BinaryFile& file, const std::string& name, std::int64_t rec, std::int32_t slot,
                 unsigned char* buf, size_t bytes, const char* routine) {
  const std::int64_t offset = (rec - 1) * slot;
  const std::int64_t size = file.size();
  if (rec < 1 || offset >= size) return false;
  // Only the data bytes must be present, not the slot's padding: with 100-byte slots and 86 data
  // bytes, record 3 starts at 200 and is accepted in a file of 290 bytes.
  if (offset + static_cast<std::int64_t>(bytes) > size || !file.read_at(offset, buf, bytes)) {
    report_now(5, {.routine = routine,
                   .fileName = name,
                   .message = "Record " + std::to_string(rec) + " is incomplete"});
    return false;
  }
  return true;
}

// Writes a record's bytes into slot `rec`, zeros beyond them.
bool write_record(BinaryFile& file, const std::string& name, std::int64_t rec, std::int32_t slot,
                  const unsigned char* data, size_t bytes, const char* routine) {
  // The whole slot is written, so later records stay at multiples of the slot size. The copy fits
  // because open_piece_files raises the slot to at least the record's bytes.
  std::vector<unsigned char> buf(static_cast<size_t>(slot), 0);
  std::copy(data, data + bytes, buf.begin());
  if (rec >= 1 && file.is_open() && file.write_at((rec - 1) * slot, buf.data(), buf.size())) return true;
  report_now(4, {.routine = routine, .fileName = name});
  return false;
}

}  // namespace

PieceModuleState& piece_module_state() {
  static PieceModuleState state;
  return state;
}

// reset_run_state() returns this state to its start.
[[maybe_unused]] const bool kRunStateResetRegistered =
    register_run_state_reset([] { piece_module_state().reset(); });

// One step of the 64-bit KISS generator: the sum of a multiply-with-carry, an xorshift and a
// linear congruential sequence, all wrapping modulo 2^64. `y` must not be 0, since the xorshift
// would then stay at 0 for good.
std::uint64_t PieceModuleState::next_kiss() {
  const auto top = [](std::uint64_t v) { return v >> 63; };
  const std::uint64_t t = (x << 58) + c;
  // Finds the carry out of x + t without a wider type, so it must come before `x` changes. With
  // equal top bits the carry is that bit; with different ones the sum overflowed exactly when its
  // own top bit is 0.
  if (top(x) == top(t))
    c = (x >> 6) + top(x);
  else
    c = (x >> 6) + 1 - top(x + t);
  x += t;
  y ^= y << 13;
  y ^= y >> 17;
  y ^= y << 43;
  z = 6906969069ULL * z + 1234567ULL;
  return x + y + z;
}

float PieceModuleState::uniform() {
  const std::uint64_t k = next_kiss();
  // |k| as a signed value, taken in unsigned arithmetic so that -2^63 gives 2^63.
  const std::uint64_t magnitude = (k >> 63) ? ~k + 1 : k;
  // The result lies in 0 to 1 with both ends possible. Draws of 2^62 and of -2^62 both give 0.5.
  return static_cast<float>(static_cast<double>(magnitude) * 0x1p-63);
}

// --- the piece ----------------------------------------------------------------------------------

float LWDPIECETYPE::PieceVolume() const {
  // A quarter of the summed diameters is the mean radius of a cylinder: diameters 0.4 and 0.6 with
  // length 10 give r = 0.25 and a volume of about 1.96.
  const float r = (diam[0] + diam[1]) * 0.25f;
  return 3.1415927f * piece_length * (r * r);
}

bool LWDPIECETYPE::IsDecayed(std::int32_t year) const {
  const std::int64_t age = static_cast<std::int64_t>(year) - recruit_year;
  if (age <= 0 || decay_class < 1 || decay_class > 2) return false;
  // The two rates are weighted by the present `in_channel`, which is applied to the piece's whole
  // age. Class 1 with `in_channel` 0.5 gives k = 0.03; a mean diameter of 0.4 shrinks to about
  // 0.12 in 40 years and 0.089 in 50, so the piece counts as decayed only at the latter.
  const float k =
      kDecayInChannel[decay_class - 1] * in_channel + kDecayOutside[decay_class - 1] * (1.0f - in_channel);
  return MeanDiameter() * std::exp(-k * static_cast<float>(age)) < kDecayThreshold;
}

float LWDPIECETYPE::TransportDistance(float spanDensity, float width, float mobility) {
  const float r = piece_length / width;
  // A piece longer than 1.5 widths stays put, and this return draws no random number.
  if (r > 1.5f) return 0.0f;
  float density = 2.0f;
  if (spanDensity < 10.0f)
    density = 0.0f;
  else if (spanDensity < 20.0f)
    density = 0.5f;
  else if (spanDensity < 30.0f)
    density = 1.5f;
  // A logistic model: the larger `l`, the smaller the chance `p` of moving. Length relative to
  // width and span density raise `l`, mobility lowers it. With `in_channel` 1, mobility 0, r = 0.5
  // and a span density of 5, `l` is about 5.1 and `p` about 0.006.
  const float l = ((1.0f - in_channel) * 0.019f + 2.8125f) + (-0.096f * mobility) +
                  (r * (4.8809f * r + 0.5083f) + 0.80835f) + density;
  const float p = 1.0f / (std::exp(l) + 1.0f);
  PieceModuleState& state = piece_module_state();
  // The piece moves with probability `p` and then lies wholly in the channel. The distance is an
  // exponential draw by inversion: a second number of 0.5 gives 312.5 * 0.693, about 217. A move
  // takes two numbers and a stay one, so each outcome shifts the sequence for later pieces.
  if (p >= state.uniform()) {
    in_channel = 1.0f;
    return -kMeanTravel * std::log(state.uniform());
  }
  return 0.0f;
}

// --- records ------------------------------------------------------------------------------------

std::array<unsigned char, LWDPIECEDATAFILETYPE::kPieceRecordBytes> piece_record_bytes(const LWDPIECETYPE& p,
                                                                                      double x, double y) {
  // Fields sit at fixed little-endian offsets without padding, and ReadNextPiece uses the same
  // ones, so both must change together. It does not read back `x` and `y`, at bytes 60 to 75.
  std::array<unsigned char, LWDPIECEDATAFILETYPE::kPieceRecordBytes> b{};
  put_le<std::int64_t>(&b[0], p.piece_id);
  put_le<float>(&b[8], p.diam[0]);
  put_le<float>(&b[12], p.diam[1]);
  put_le<float>(&b[16], p.piece_length);
  put_le<float>(&b[20], p.in_channel);
  put_le<std::int32_t>(&b[24], p.decay_class);
  put_le<std::int32_t>(&b[28], p.extra_int);
  put_le<std::int32_t>(&b[32], p.recruit_year);
  put_le<double>(&b[36], p.extra_r8a);
  put_le<double>(&b[44], p.extra_r8b);
  put_le<std::int64_t>(&b[52], p.origin_node);
  put_le<double>(&b[60], x);
  put_le<double>(&b[68], y);
  put_le<float>(&b[76], p.extra_a);
  b[80] = p.piece_code.size() > 0 ? static_cast<unsigned char>(p.piece_code[0]) : ' ';
  b[81] = p.piece_code.size() > 1 ? static_cast<unsigned char>(p.piece_code[1]) : ' ';
  put_le<float>(&b[82], p.extra_b);
  return b;
}

std::array<unsigned char, LWDPIECEDATAFILETYPE::kLocationRecordBytes> location_record_bytes(std::int64_t a,
                                                                                            std::int64_t b,
                                                                                            double x,
                                                                                            double y) {
  std::array<unsigned char, LWDPIECEDATAFILETYPE::kLocationRecordBytes> r{};
  put_le<std::int64_t>(&r[0], a);
  put_le<std::int64_t>(&r[8], b);
  put_le<double>(&r[16], x);
  put_le<double>(&r[24], y);
  return r;
}

// --- the files ----------------------------------------------------------------------------------

void LWDPIECEDATAFILETYPE::open_piece_files(std::string_view base, bool create, std::int32_t pieceSlot,
                                            std::int32_t locationSlot) {
  status = -1;
  piece_name_ = std::string(base) + "_piece.dat";
  loc_name_ = std::string(base) + "_loc.dat";
  piece_slot_ = std::max(pieceSlot, kPieceRecordBytes);
  loc_slot_ = std::max(locationSlot, kLocationRecordBytes);
  // The next append or read of either file therefore takes record 1, in an existing file as well
  // as a new one.
  piece_rec = loc_rec = 0;
  for (auto [file, name] : {std::pair{&piece_file_, &piece_name_}, std::pair{&loc_file_, &loc_name_}}) {
    const bool ok = create ? file->create(*name) : file->open_existing(*name, true);
    if (!ok) {
      report_now(create ? 2 : 1, {.routine = kOpenRoutine, .fileName = *name});
      piece_file_.close();
      loc_file_.close();
      return;
    }
  }
  // Units are taken only once both files are open, so the failure path above has none to give
  // back.
  piece_unit = file_units().acquire(piece_name_);
  loc_unit = file_units().acquire(loc_name_);
  status = 0;
}

void LWDPIECEDATAFILETYPE::close_piece_files() {
  status = -1;
  bool ok = true;
  for (auto [file, name] : {std::pair{&piece_file_, &piece_name_}, std::pair{&loc_file_, &loc_name_}}) {
    if (file->is_open() && !file->close()) {
      report_now(6, {.routine = kCloseRoutine, .fileName = *name});
      ok = false;
    }
  }
  file_units().release(piece_unit);
  file_units().release(loc_unit);
  piece_unit = loc_unit = 0;
  if (ok) status = 0;
}

void LWDPIECEDATAFILETYPE::AppendPiece(const LWDPIECETYPE& piece, double x, double y) {
  status = -1;
  // The counter is not stepped back when the write fails, so the next append goes to the slot
  // after the failed one.
  ++piece_rec;
  const auto bytes = piece_record_bytes(piece, x, y);
  if (write_record(piece_file_, piece_name_, piece_rec, piece_slot_, bytes.data(), bytes.size(),
                   kAppendPieceRoutine))
    status = 0;
}

std::shared_ptr<LWDPIECETYPE> LWDPIECEDATAFILETYPE::ReadNextPiece() {
  status = -1;
  std::shared_ptr<LWDPIECETYPE> p;
  try {
    p = std::make_shared<LWDPIECETYPE>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  ++piece_rec;
  std::array<unsigned char, kPieceRecordBytes> b{};
  if (!read_record(piece_file_, piece_name_, piece_rec, piece_slot_, b.data(), b.size(),
                   kReadNextPieceRoutine))
    return nullptr;
  p->piece_id = get_le<std::int64_t>(&b[0]);
  p->diam[0] = get_le<float>(&b[8]);
  p->diam[1] = get_le<float>(&b[12]);
  p->piece_length = get_le<float>(&b[16]);
  p->in_channel = get_le<float>(&b[20]);
  p->decay_class = get_le<std::int32_t>(&b[24]);
  p->extra_int = get_le<std::int32_t>(&b[28]);
  p->recruit_year = get_le<std::int32_t>(&b[32]);
  p->extra_r8a = get_le<double>(&b[36]);
  p->extra_r8b = get_le<double>(&b[44]);
  p->origin_node = get_le<std::int64_t>(&b[52]);
  p->extra_a = get_le<float>(&b[76]);
  p->piece_code = std::string(reinterpret_cast<const char*>(&b[80]), 2);
  p->extra_b = get_le<float>(&b[82]);
  // The record holds no current node, so a piece read back starts at its origin.
  p->at_node = p->origin_node;
  status = 0;
  return p;
}

bool LWDPIECEDATAFILETYPE::write_location(std::int64_t a, std::int64_t b, double x, double y) {
  ++loc_rec;
  const auto bytes = location_record_bytes(a, b, x, y);
  return write_record(loc_file_, loc_name_, loc_rec, loc_slot_, bytes.data(), bytes.size(),
                      kWritePieceLocationRoutine);
}

void LWDPIECEDATAFILETYPE::WritePieceLocation(const LWDPIECETYPE& piece, std::int32_t year,
                                              std::optional<double> x, std::optional<double> y) {
  PieceModuleState& state = piece_module_state();
  // A header record precedes the first location of each new year: pieces written in 2001, 2001 and
  // 2002 give header, piece, piece, header, piece. The header's x of -1.0 is what tells it from a
  // piece, whose x must therefore not be negative; an absent x is stored as 0.0.
  if (year != state.last_loc_year) {
    // The year counts as headed even when its header cannot be written: it is not retried.
    state.last_loc_year = year;
    if (!write_location(-1, year, -1.0, -1.0)) {
      status = -1;
      return;
    }
  }
  status = write_location(piece.piece_id, piece.at_node, x.value_or(0.0), y.value_or(0.0)) ? 0 : -1;
}

void LWDPIECEDATAFILETYPE::ReadPieceLocation(std::int64_t& id, std::int32_t& year, std::int64_t& node,
                                             double& x, double& y) {
  status = -1;
  ++loc_rec;
  std::array<unsigned char, kLocationRecordBytes> b{};
  if (!read_record(loc_file_, loc_name_, loc_rec, loc_slot_, b.data(), b.size(), kReadPieceLocationRoutine))
    return;
  id = get_le<std::int64_t>(&b[0]);
  const std::int64_t second = get_le<std::int64_t>(&b[8]);
  x = get_le<double>(&b[16]);
  y = get_le<double>(&b[24]);
  // On success one of `year` and `node` is -1 and shows which kind of record was read. After a
  // failure the caller's variables are left untouched.
  if (x < 0.0) {
    year = static_cast<std::int32_t>(second);
    node = -1;
  } else {
    year = -1;
    node = second;
  }
  status = 0;
}

LWDPIECELISTTYPE LWDPIECEDATAFILETYPE::PieceList() {
  LWDPIECELISTTYPE result;
  std::int32_t count = 0, maxExtra = 0;
  std::int32_t firstYear = std::numeric_limits<std::int32_t>::max(), lastYear = 0;
  // The first pass counts the pieces and finds the extremes, starting after the current record, so
  // the file must be at its start on entry. Any failed read ends the pass, not just the end of the
  // file. Without pieces, `first_year` is the largest 32-bit integer and `last_year` 0.
  while (true) {
    const std::shared_ptr<LWDPIECETYPE> p = ReadNextPiece();
    if (status != 0) break;
    ++count;
    maxExtra = std::max(maxExtra, p->extra_int);
    firstYear = std::min(firstYear, p->recruit_year);
    lastYear = std::max(lastYear, p->recruit_year);
  }
  status = -1;
  RewindPieceFile();
  try {
    result.list.assign(static_cast<size_t>(count), nullptr);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kPieceListRoutine, .objectName = "LWD%list"});
    return result;
  }
  result.npieces = count;
  result.max_extra_int = maxExtra;
  result.first_year = firstYear;
  result.last_year = lastYear;
  while (true) {
    // The second pass files pieces by identifier, not by record order. Three records with
    // identifiers 1, 3 and 7 fill entries 1 and 3, leave entry 2 null and drop 7; a repeated
    // identifier keeps the later piece.
    std::shared_ptr<LWDPIECETYPE> p = ReadNextPiece();
    if (status != 0) break;
    // An identifier outside 1..npieces has no place in the list: the piece is passed over.
    if (p->piece_id >= 1 && p->piece_id <= count)
      result.list[static_cast<size_t>(p->piece_id - 1)] = std::move(p);
  }
  // The last read of the loop always leaves -1, so success has to be set again here.
  status = 0;
  return result;
}

}  // namespace kestrand
