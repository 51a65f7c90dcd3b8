// Placeholder so the library is never empty.
namespace velmora_resample_anchor { int anchor = 0; }
