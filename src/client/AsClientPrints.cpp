/*
 * Works on a copy byte by byte, comparing as unsigned so bytes of 0x80 and above stay unchanged.
 */
#include "AsClientPrints.h"

namespace velmora {

std::string AsClientPrints(std::string_view name) {
  std::string printed(name);
  for (char& c : printed) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 0x01 && u <= 0x07) || (u >= 0x0E && u <= 0x1F)) c = '?';
  }
  return printed;
}

}  // namespace velmora
