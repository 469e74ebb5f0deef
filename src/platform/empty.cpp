// Placeholder translation unit for a library folder that has no sources yet.
namespace twap::detail {
int EmptyTranslationUnitMarker() { return 0; }
}  // namespace twap::detail
