#pragma once
// Where libjpeg keeps the coefficients of a JPEG of many scans (a progressive one): the
// whole picture's, 2 bytes a pixel for each component at its own resolution, from the
// first scan to the last, since every scan adds to every block. For a 4:4:4 picture that
// is 6 bytes a pixel, more than the 4 bytes a pixel of the picture itself, and beyond the
// picture's budget for anything over 11 megapixels.
//
// The library is handed its memory for them through the methods of its memory manager.
// Where its plain arrays fit in what the picture leaves, they are the library's own, as
// before. Where they do not, each row of blocks is kept packed (most of a photograph's
// coefficients are zero and most others small: a block costs a byte, and 2 or 3 bytes
// for each coefficient that is not zero), and only the few rows the library works on at
// a time are unpacked. Unpacked they are the same coefficients, so the picture is the
// same; it takes longer. When even the packed rows outgrow what is left, the library
// stops with JERR_NO_BACKING_STORE, as it does when its plain arrays do not fit.
//
// The library calls these methods from its C frames; they never throw and hold nothing
// that needs destroying when they report an error (which longjmps out).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

// What the library takes beside its coefficients: tables, the rows of its upsampling and
// colour conversion, the quantizer's. A few MB for the widest pictures.
constexpr std::uint64_t kJpegLibraryRest = std::uint64_t{8} << 20;

class CoefficientStore {
 public:
  CoefficientStore();
  CoefficientStore(const CoefficientStore&) = delete;
  CoefficientStore& operator=(const CoefficientStore&) = delete;
  ~CoefficientStore();

  // Takes over the decompressor's coefficient arrays, right after jpeg_create_decompress;
  // uses its client_data.
  void Attach(j_decompress_ptr info);
  // What the library may take in all, coefficients and everything else; before
  // jpeg_start_decompress. Also set as its max_memory_to_use.
  void Allow(j_decompress_ptr info, std::uint64_t bytes);
  // Whether the coefficients were kept packed.
  bool Packed() const { return packed_; }

 private:
  struct Array;
  static jvirt_barray_ptr Request(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                  JDIMENSION rows, JDIMENSION maxAccess);
  static void Realize(j_common_ptr info);
  static JBLOCKARRAY Access(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count,
                            boolean writable);
  // False when the memory allowed is used up or the system refuses more (refused_).
  bool MakeSlots();
  bool Load(Array& array, JDIMENSION start, JDIMENSION count, bool writable);
  bool Store(Array& array, std::size_t slot);

  std::vector<std::unique_ptr<Array>> arrays_;
  std::vector<std::uint8_t> scratch_;  // one row packed, before it is kept
  std::uint64_t allowed_ = 0;
  std::uint64_t taken_ = 0;  // by the packed rows, their unpacked slots and the scratch row
  bool packed_ = false;
  bool refused_ = false;  // the system refused memory (JERR_OUT_OF_MEMORY, not the allowance)
  jvirt_barray_ptr (*request_)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION, JDIMENSION) = nullptr;
  void (*realize_)(j_common_ptr) = nullptr;
  JBLOCKARRAY (*access_)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION, boolean) = nullptr;
};
