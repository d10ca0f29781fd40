// Resources built into the program on systems without a resource section of
// their own. The build generates the table (cmake/embed_resources.cmake).
#pragma once

#include <cstddef>

namespace runtime {

struct EmbeddedResource {
  const char* name;
  const unsigned char* bytes;
  std::size_t size;
};

extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;

}  // namespace runtime
