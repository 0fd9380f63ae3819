/*
 * Builds the message for an LDF file that a command cannot use, from a problem code, the path in
 * single quotes and an optional detail.
 */
#include "decoder_access/ldf_file_error.h"

namespace lindec::access {

std::string ldfFileError(LdfFileProblem problem, const std::string& path,
                         const std::string& detail) {
  const std::string named = "'" + path + "'";
  // Stays empty without a detail, so the LoadFailed text does not end in bare parentheses.
  const std::string reason = detail.empty() ? "" : " (" + detail + ")";
  switch (problem) {
    case LdfFileProblem::CannotOpen:
      return "cannot read LDF " + named + (detail.empty() ? "" : ": " + detail);
    case LdfFileProblem::IsDirectory:
      return "cannot read LDF " + named + ": it is a directory";
    case LdfFileProblem::CannotReadToEnd:
      return "cannot read LDF " + named + " to its end";
    case LdfFileProblem::LoadFailed:
      return "the LDF " + named + " could not be loaded" + reason;
    case LdfFileProblem::NotAnLdf:
      // Needs a detail to read as a sentence: "131 errors" gives "its load reported 131 errors and
      // it defines no frame".
      return named + " is not an LDF: its load reported " + detail + " and it defines no frame";
    case LdfFileProblem::NoInstance:
      return "no decoder instance to read LDF " + named + ": out of memory";
  }
  // Reached when `problem` holds a value that is none of the enumerators, since each case above
  // returns.
  return "the LDF " + named + " could not be used";
}

}  // namespace lindec::access
