// An output must never be one of the files the command reads: renaming the
// finished output over its own capture or LDF would lose that file.
#pragma once

#include <string>
#include <vector>

namespace lindec::cli {

// False with *error when `output` is the same file as one of `inputs`: the
// same device and inode, so that symbolic and hard links to an input are
// caught too. Standard input and output ("-" or empty) and files that do
// not exist yet are never the same.
bool checkOutputIsNoInput(const std::string& output, const std::vector<std::string>& inputs,
                          std::string* error);

}  // namespace lindec::cli
