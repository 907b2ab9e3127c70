// The bundle's resources are attached to this library by the build; this file
// only gives the target a translation unit of its own.
namespace zorv::resources {
int anchor() { return 0; }
} // namespace zorv::resources
