// The composite configurations an LDF declares, which the decoder itself
// does not keep: it reads only the one asked for. A name the LDF does not
// have is a usage error with the names it does.
#pragma once

#include <string>
#include <vector>

namespace lindec::cli {

// The configuration names of every composite section of the LDF at `path`,
// in file order. False with *error when the file cannot be read.
bool compositeConfigurations(const std::string& path, std::vector<std::string>* names,
                             std::string* error);

// True when `config` is empty or one of the LDF's configurations, and when
// the LDF cannot be read (its load reports that) or is a stream, which only
// the load may read. Else false with *error
// naming the configurations there are, and the LDF as `shownAs` (its path
// when empty).
bool checkCompositeConfig(const std::string& ldfPath, const std::string& config, std::string* error,
                          const std::string& shownAs = {});

}  // namespace lindec::cli
