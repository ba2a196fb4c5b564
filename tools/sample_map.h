// The sample map that ships in samples/: two rooms joined by a doorway, lit
// by the light entities that its entity text lists, with every lump that an
// engine needs. The same map, and once written the same bytes, on every
// machine.
#pragma once

namespace lumivex::sample_map {

// Fills the empty map store with the sample map, ready for StoreBspFile.
void BuildSampleMap();

}  // namespace lumivex::sample_map
