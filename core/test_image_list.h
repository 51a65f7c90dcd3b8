// The frame-dump viewer's images: slots of screen-sized BGR pixel data, each
// owning the file buffer its pixels point into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ZTestImageList {
 public:
  void AddSlots(int n);
  // Stores the file buffer and the pixels inside it; releases the previous.
  void Set(int slot, std::unique_ptr<uint8_t[]> file, const uint8_t* pixels);
  const uint8_t* Get(int slot) const;
  void Clear();
  int Size() const { return static_cast<int>(slots_.size()); }

 private:
  struct Slot {
    std::unique_ptr<uint8_t[]> file;
    const uint8_t* pixels = nullptr;
  };
  std::vector<Slot> slots_;
};
