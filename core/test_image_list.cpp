/*
 * Keeps a growable list of image slots, each owning a file buffer and a pointer to its pixels; Set
 * ignores slots outside the list and Get returns null for them.
 */
#include "core/test_image_list.h"

void ZTestImageList::AddSlots(int n) {
  if (n > 0) slots_.resize(slots_.size() + static_cast<size_t>(n));
}

void ZTestImageList::Set(int slot, std::unique_ptr<uint8_t[]> file, const uint8_t* pixels) {
  if (slot < 0 || slot >= Size()) return;
  slots_[static_cast<size_t>(slot)].file = std::move(file);
  slots_[static_cast<size_t>(slot)].pixels = pixels;
}

const uint8_t* ZTestImageList::Get(int slot) const {
  if (slot < 0 || slot >= Size()) return nullptr;
  return slots_[static_cast<size_t>(slot)].pixels;
}

void ZTestImageList::Clear() { slots_.clear(); }
