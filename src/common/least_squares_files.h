#pragma once

// The text files through which the crown fitter hands one linearised least-squares system to the
// library's solver and gets the corrections back. The fitter writes the first four, the solver
// reads them and writes the fifth. Both sides name each file by the one constant here; program
// paths are matched without regard to letter case.
namespace quorv::common {

// One line "n 3 3n": observations, unknowns, design entries.
inline constexpr const char* kLsSizeFile = "c:\\Data\\matlab.txt";
// One line "row column value" per design entry.
inline constexpr const char* kLsDesignFile = "c:\\data\\A_txt.txt";
// One observation (the residual) per line.
inline constexpr const char* kLsObservationFile = "c:\\data\\L_txt.txt";
// One weight per line.
inline constexpr const char* kLsWeightFile = "c:\\data\\weights.txt";
// The solver's result: one correction per line, in the order of the unknowns.
inline constexpr const char* kLsCorrectionFile = "c:\\data\\corr_vectN.txt";

}  // namespace quorv::common
