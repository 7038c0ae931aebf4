#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace quorv::common {

// The folder that stands for the program's drives: $QUORVELT_ROOT when set and not empty,
// else $HOME/quorvelt (the current folder's quorvelt when HOME is not set either).
std::filesystem::path DataRoot();

// Maps one of the program's fixed Windows paths below DataRoot():
// - trailing blanks and NULs (of fixed-length text fields) are dropped first; an empty text
//   gives an empty path;
// - a path that then holds a NUL or another control character throws InputError ("path holds
//   a control character", naming the path with "?" for each such character), native paths too;
// - a path that starts with "/" is already native (from a file dialog) and is returned
//   as it is;
// - the drive letter becomes a lower-case folder ("e:\x.txt" -> <root>/e/x.txt), and a
//   path without a drive but starting with "\" or "/" stays on drive c;
// - a relative path without a drive lies in the program's data folder, <root>/c/data;
// - backslashes and slashes both separate components; "." is dropped and ".." steps back
//   a component, but never above the drive folder: such a path throws InputError
//   ("path leaves the data root");
// - every component that exists is matched without regard to letter case (an exact match
//   is taken first), so "C:\Data\PILKKUTESTI.TXT" finds <root>/c/data/pilkkutesti.txt;
//   from the first component that does not exist on, components stay as written.
// Letter case is compared for ASCII letters only.
std::filesystem::path MapPath(std::string_view program_path);

// MapPath below another root folder (a tool making files for a root other than the
// program's own).
std::filesystem::path MapPath(std::string_view program_path, const std::filesystem::path& root);

// MapPath for callers that only need to know whether there is a file to use: no value for
// an empty path or one that leaves the data root. Never throws.
std::optional<std::filesystem::path> TryMapPath(std::string_view program_path);

// The folder that stands for the drive of a program path that starts with a drive letter
// ("e:\x.txt" -> <root>/e, found without regard to letter case as MapPath finds it); no value
// for a path without a drive letter. Never throws.
std::optional<std::filesystem::path> DriveFolder(std::string_view program_path);

// The folder the program's file dialogs open in: the sample scene's folder (c:\data\scene)
// when it exists, else the data folder (c:\data); empty when neither can be mapped.
// Never throws.
std::filesystem::path DialogStartFolder();

// Creates the folder and its parents as needed; true when the folder exists afterwards.
// Never throws.
bool EnsureFolder(const std::filesystem::path& folder);
// The same, giving the reason when the folder cannot be made.
bool EnsureFolder(const std::filesystem::path& folder, std::error_code& reason);

}  // namespace quorv::common
