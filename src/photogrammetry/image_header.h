#pragma once

#include <string>
#include <vector>

#include "photogrammetry/image_record.h"

namespace quorv::common {
class TextItemReader;
}

namespace quorv::photogrammetry {

// Reads one image header from `reader`, which stands at the header's first item, into a new
// record and returns it; the reader is left just after the last item read (the last auxiliary
// entry, or the sun elevation of a header that ends there). Nothing after that is read.
//
// Whole-number items take the nearest whole number, halves to the even neighbour. Texts are
// kept whole, without trailing blanks. A header that ends right after the sun elevation (as
// sub-image headers do) gives an empty HeaderText and no auxiliary entries.
//
// A malformed header (an item missing, a number item that is not a number, a whole number
// outside its field's range, an auxiliary count outside 0 to 4) throws common::InputError
// naming the file, the line and the item; nothing outside the reader has changed then.
ImageRecord ReadImageHeader(common::TextItemReader& reader);

// Plausibility checks of a record read into entry `index`: the raw width and height must lie
// in 0 to 32768 and the colour flag must be 0 or 1. Returns one warning text per failed check,
// in that order (none when all pass). The record is used as read either way.
std::vector<std::string> CheckImageHeader(int index, const ImageRecord& record);

// R = R(omega) * R(phi) * R(kappa), rotations about the X, Y and Z axes, angles in radians.
RotationMatrix ComputeRotationMatrix(double omega, double phi, double kappa);

// The rotation matrix of the record's Omega, Phi and Kappa.
RotationMatrix ComputeRotationMatrix(const ImageRecord& record);

}  // namespace quorv::photogrammetry
