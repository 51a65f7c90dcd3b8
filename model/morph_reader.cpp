// The morph file reader (".zmd"): one morph target per file, UTF-16LE with
// its byte-order mark, a fixed header and one entry per object the morph
// moves, each entry's data a deformation block in binary values. Every
// count and length is checked against the file.
#include <unordered_map>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "model/mesh_deformer.h"
#include "model/model.h"
#include "model/object.h"
#include "model/value_cursor.h"
#include "platform/paths.h"

namespace {

// Names were fixed buffers of 128 characters.
constexpr int32_t kMorphNameLimit = 128;

// An 8-byte slot: a 32-bit integer, then four bytes that are not read.
bool ReadSlot(ZValueCursor& c, int32_t& out) {
  int32_t unused = 0;
  return c.RawInt(out) && c.RawInt(unused);
}

// Restores the text values the other readers expect, whichever way the
// morph reader returns.
struct TextValuesOnReturn {
  ~TextValuesOnReturn() { gBinaryValueMode = 0; }
};

}  // namespace

int ZObject::ReadMorphData(ZValueCursor& data, ZStringView morphName) {
  if (!deformer) deformer = std::make_unique<ZMeshDeformer>(owner, this);
  if (skinBindPositions.empty() && !restPositions.empty())
    skinBindPositions.Assign(std::vector<ZVec3>(restPositions.data(), restPositions.data() + restPositions.size()));
  deformationData = 1;
  const int channel = deformer->AddChannel(morphName, nullptr, &data, 0, -1.0f, false);
  if (channel < 0) data.Fail();
  return channel;
}

int ZModel::ReadMorphFiles(ZStringView modelPath) {
  const size_t slash = modelPath.find_last_of(u"\\/");
  const ZString folder = slash == ZStringView::npos ? ZString() : ZString(modelPath.substr(0, slash + 1));
  ZStringView leaf = slash == ZStringView::npos ? modelPath : modelPath.substr(slash + 1);
  const size_t dot = leaf.find_last_of(u'.');
  if (dot != ZStringView::npos) leaf = leaf.substr(0, dot);
  const ZString pattern = ZString(leaf) + u"_*.zmd";
  // A folder of such a name is refused by the reader, as a pipe is.
  for (const plat::DirEntry& e : plat::ListDirectory(folder.empty() ? ZString(u".") : folder, pattern)) {
    if (int rc = ReadMorphFile(folder + e.name)) return rc;
  }
  return 0;
}

int ZModel::ReadMorphFile(ZStringView path) {
  TextValuesOnReturn restore;
  ZFileLoader loader(owner);
  uint8_t* bytes = nullptr;
  if (int rc = loader.ReadBinaryFile(path, &bytes, true)) return rc;
  const auto corrupt = [this, path] {
    gBinaryValueMode = 0;
    if (owner) owner->ShowMessage(u"File Error", ZString(path) + u"\nis incomplete or corrupt.\nTry re-exporting the file.");
    return 1;
  };
  // Raw slots survive only the UTF-16 form: any other would change them.
  const size_t size = static_cast<size_t>(loader.Size());
  if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) return corrupt();
  std::vector<ZChar> units((size - 2) / 2);
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<ZChar>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
  ZValueCursor c(units.data(), units.data() + units.size());

  int32_t unused = 0, entries = 0, length = 0;
  if (!ReadSlot(c, unused) || !ReadSlot(c, entries) || !ReadSlot(c, length)) return corrupt();
  if (length < 0 || length >= kMorphNameLimit) return corrupt();
  ZString morphName;
  if (!c.Units(static_cast<size_t>(length), morphName)) return corrupt();
  morphNames.push_back(morphName);
  // Every entry holds two slots at least.
  if (entries < 0 || static_cast<size_t>(entries) > c.Remaining() / 8) return corrupt();

  std::unordered_map<ZString, ZObject*> firstByName;
  for (ZObject* o : objects) firstByName.emplace(o->name, o);

  gBinaryValueMode = 1;
  for (int32_t e = 0; e < entries; ++e) {
    int32_t dataUnits = 0, nameLength = 0;
    if (!ReadSlot(c, dataUnits) || !ReadSlot(c, nameLength)) return corrupt();
    if (nameLength < 0 || nameLength >= kMorphNameLimit || dataUnits < 0) return corrupt();
    ZString objectName;
    if (!c.Units(static_cast<size_t>(nameLength), objectName)) return corrupt();
    objectName = plat::ToLower(objectName);
    const auto found = firstByName.find(objectName);
    ZObject* target = found != firstByName.end() ? found->second : nullptr;
    if (!target) {
      gBinaryValueMode = 0;
      if (owner)
        owner->ShowMessage(u"Morph File Error",
                           plat::Format(u"Object: %s in file:\r\n%s\r\n Does not exist in the model file!", objectName,
                                        path));
      return 1;
    }
    // The entry's data lies inside the file; the channel reads no further.
    if (static_cast<size_t>(dataUnits) > c.Remaining()) return corrupt();
    ZValueCursor data(c.Pos(), c.Pos() + dataUnits);
    if (target->ReadMorphData(data, morphName) < 0 || data.Failed()) return corrupt();
    c.Skip(static_cast<size_t>(dataUnits));
  }
  return 0;
}
