#include "JpegCoefficients.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// What the library takes beside its coefficients: tables, the rows of its upsampling and
// colour conversion, the quantizer's. A few MB for the widest pictures.

constexpr JDIMENSION kNoRow = std::numeric_limits<JDIMENSION>::max();

// The most one block takes packed: its count and 64 coefficients of 3 bytes.
constexpr std::size_t kMostPackedBlock = 1 + 64 * 3;

// The index of a coefficient packed in its 2 bytes, not 1.
constexpr std::uint8_t kWide = 0x80;

// A row of blocks packed: for each block the count of its coefficients that are not
// zero, then each as its index and its value, in 1 byte where it fits (as most do), else
// in 2 with kWide in the index. Nothing at all for a row of zeros.
std::size_t Pack(const JBLOCK* blocks, JDIMENSION count, std::uint8_t* out) {
  std::size_t n = 0;
  bool any = false;
  for (JDIMENSION b = 0; b < count; ++b) {
    std::uint8_t* countAt = out + n++;
    std::uint8_t found = 0;
    // Four coefficients a word: most words are zero, and are passed over whole.
    std::uint64_t words[sizeof(JBLOCK) / 8];
    std::memcpy(words, blocks[b], sizeof words);
    for (std::uint8_t w = 0; w < sizeof(JBLOCK) / 8; ++w) {
      if (words[w] == 0) continue;
      for (std::uint8_t i = 4 * w; i < 4 * w + 4; ++i) {
        const JCOEF value = blocks[b][i];
        if (value == 0) continue;
        if (value >= -128 && value <= 127) {
          out[n] = i;
          out[n + 1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(value));
          n += 2;
        } else {
          out[n] = i | kWide;
          std::memcpy(out + n + 1, &value, sizeof value);
          n += 3;
        }
        ++found;
      }
    }
    *countAt = found;
    any = any || found != 0;
  }
  return any ? n : 0;
}

void Unpack(const std::vector<std::uint8_t>& packed, JBLOCK* blocks, JDIMENSION count) {
  std::memset(blocks, 0, sizeof(JBLOCK) * count);
  if (packed.empty()) return;
  const std::uint8_t* in = packed.data();
  for (JDIMENSION b = 0; b < count; ++b) {
    const int found = *in++;
    for (int j = 0; j < found; ++j) {
      if (in[0] & kWide) {
        std::memcpy(&blocks[b][in[0] & ~kWide], in + 1, sizeof(JCOEF));
        in += 3;
      } else {
        blocks[b][in[0]] = static_cast<std::int8_t>(in[1]);
        in += 2;
      }
    }
  }
}

}  // namespace

struct CoefficientStore::Array {
  jvirt_barray_ptr library;  // as the library's manager recorded it
  JDIMENSION blocksPerRow;
  JDIMENSION rows;
  JDIMENSION maxAccess;  // rows the library asks for at once, at most
  // Only when packed:
  std::vector<std::vector<std::uint8_t>> packedRows;
  std::vector<JCOEF> slots;  // twice maxAccess rows unpacked
  JBLOCKROW Slot(std::size_t slot) { return reinterpret_cast<JBLOCKROW>(&slots[slot * blocksPerRow * DCTSIZE2]); }
  std::vector<JDIMENSION> slotRow;
  std::vector<char> dirty;
  std::vector<JBLOCKROW> pointers;  // handed to the library
};

CoefficientStore::CoefficientStore() = default;
CoefficientStore::~CoefficientStore() = default;

void CoefficientStore::Attach(j_decompress_ptr info) {
  jpeg_memory_mgr& mem = *info->mem;
  request_ = mem.request_virt_barray;
  realize_ = mem.realize_virt_arrays;
  access_ = mem.access_virt_barray;
  mem.request_virt_barray = Request;
  mem.realize_virt_arrays = Realize;
  mem.access_virt_barray = Access;
  info->client_data = this;
}

void CoefficientStore::Allow(j_decompress_ptr info, std::uint64_t bytes) {
  allowed_ = bytes;
  info->mem->max_memory_to_use = static_cast<long>(bytes);
}

jvirt_barray_ptr CoefficientStore::Request(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                           JDIMENSION rows, JDIMENSION maxAccess) {
  auto* store = static_cast<CoefficientStore*>(info->client_data);
  const jvirt_barray_ptr library = store->request_(info, pool, preZero, blocksPerRow, rows, maxAccess);
  try {
    store->arrays_.push_back(std::make_unique<Array>(Array{library, blocksPerRow, rows, maxAccess, {}, {}, {}, {}, {}}));
  } catch (const std::bad_alloc&) {
    store->refused_ = true;
  }
  if (store->refused_) ERREXIT(info, JERR_OUT_OF_MEMORY);
  return library;
}

void CoefficientStore::Realize(j_common_ptr info) {
  auto* store = static_cast<CoefficientStore*>(info->client_data);
  std::uint64_t plain = 0;
  for (const auto& array : store->arrays_)
    plain += std::uint64_t{array->blocksPerRow} * array->rows * sizeof(JBLOCK);
  if (plain + kJpegLibraryRest <= store->allowed_) {
    store->realize_(info);
    return;
  }
  store->packed_ = true;
  if (!store->MakeSlots()) ERREXIT(info, store->refused_ ? JERR_OUT_OF_MEMORY : JERR_NO_BACKING_STORE);
}

bool CoefficientStore::MakeSlots() {
  try {
    JDIMENSION widest = 0;
    for (const auto& array : arrays_) {
      Array& a = *array;
      a.packedRows.resize(a.rows);
      const std::size_t slots = 2 * std::size_t{a.maxAccess};
      a.slots.resize(slots * a.blocksPerRow * DCTSIZE2);
      a.slotRow.assign(slots, kNoRow);
      a.dirty.assign(slots, 0);
      a.pointers.resize(slots);
      taken_ += a.rows * sizeof(a.packedRows[0]) + a.slots.size() * sizeof(JCOEF);
      widest = std::max(widest, a.blocksPerRow);
    }
    scratch_.resize(std::size_t{widest} * kMostPackedBlock);
    taken_ += scratch_.size();
  } catch (const std::bad_alloc&) {
    refused_ = true;
    return false;
  }
  return taken_ + kJpegLibraryRest <= allowed_;
}

JBLOCKARRAY CoefficientStore::Access(j_common_ptr info, jvirt_barray_ptr library, JDIMENSION start, JDIMENSION count,
                                     boolean writable) {
  auto* store = static_cast<CoefficientStore*>(info->client_data);
  if (!store->packed_) return store->access_(info, library, start, count, writable);
  Array* array = nullptr;
  for (const auto& a : store->arrays_)
    if (a->library == library) array = a.get();
  if (!array || count == 0 || count > array->maxAccess || start > array->rows || count > array->rows - start)
    ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
  // Reading, the library may look a row or two past those it asked for (its block
  // smoothing does, at the second row of blocks), which its own arrays, whole in memory,
  // always have: so up to as many again are unpacked, and past the last row the last
  // row stands in.
  const JDIMENSION load = writable ? count : std::min(array->rows - start, count + array->maxAccess);
  if (!store->Load(*array, start, load, writable != FALSE))
    ERREXIT(info, store->refused_ ? JERR_OUT_OF_MEMORY : JERR_NO_BACKING_STORE);
  for (std::size_t i = load; i < array->pointers.size(); ++i) array->pointers[i] = array->pointers[load - 1];
  return array->pointers.data();
}

// Rows start..start+count-1 unpacked in slots; a slot holding none of them makes room,
// an empty one first, else the one with the lowest row (the library moves down the picture).
bool CoefficientStore::Load(Array& a, JDIMENSION start, JDIMENSION count, bool writable) {
  const auto wanted = [&](JDIMENSION row) { return row != kNoRow && row >= start && row - start < count; };
  for (JDIMENSION i = 0; i < count; ++i) {
    const JDIMENSION row = start + i;
    const std::size_t slots = a.slotRow.size();
    std::size_t slot = slots;
    for (std::size_t s = 0; s < slots; ++s)
      if (a.slotRow[s] == row) slot = s;
    if (slot == slots) {
      for (std::size_t s = 0; s < slots; ++s) {
        if (wanted(a.slotRow[s])) continue;
        if (slot == slots || a.slotRow[s] == kNoRow ||
            (a.slotRow[slot] != kNoRow && a.slotRow[s] < a.slotRow[slot]))
          slot = s;
      }
      if (a.dirty[slot] && !Store(a, slot)) return false;
      Unpack(a.packedRows[row], a.Slot(slot), a.blocksPerRow);
      a.slotRow[slot] = row;
    }
    if (writable) a.dirty[slot] = 1;
    a.pointers[i] = a.Slot(slot);
  }
  return true;
}

bool CoefficientStore::Store(Array& a, std::size_t slot) {
  const std::size_t size = Pack(a.Slot(slot), a.blocksPerRow, scratch_.data());
  std::vector<std::uint8_t>& row = a.packedRows[a.slotRow[slot]];
  const std::size_t before = row.capacity();
  try {
    if (size == 0)
      std::vector<std::uint8_t>().swap(row);
    else
      row.assign(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(size));
  } catch (const std::bad_alloc&) {
    refused_ = true;
    return false;
  }
  taken_ = taken_ - before + row.capacity();
  a.dirty[slot] = 0;
  return taken_ + kJpegLibraryRest <= allowed_;
}
