// The section banners of the element listings and their state letter.
#include "elements/listhead.h"

#include <string>

#include "control/workarr.h"
#include "unitio/fio.h"

namespace {

// The module name as 20 characters, cut or padded with blanks.
std::string name20(std::string_view MODNAM) {
  std::string name(MODNAM.substr(0, 20));
  // The banner formats print the name with 5A4, five pieces of four characters, so the buffer must
  // hold exactly 20.
  name.resize(20, ' ');
  return name;
}

}  // namespace

void gaussPointBanner(std::string_view MODNAM, int IGRP, int IOUT) {
  const std::string name = name20(MODNAM);
  // Each box line is 24 columns wide: the group line is 19 characters, I3 and 2 more, so a changed
  // text or field width breaks the right border.
  unitio::WRITE(
      IOUT,
      "('1'///28X,24('*')/28X,'*',22X,'*'/28X,'* GAUSS POINT STRESSES *'/"
      "28X,'* FOR ELEMENT GROUP',I3,' *'/28X,'* ',5A4,' *'/28X,'*',22X,'*'/28X,24('*')//)",
      IGRP, unitio::ftextarr(name.data(), 4, 5));
}

void resultantsBanner(std::string_view MODNAM, int IGRP, int IOUT) {
  const std::string name = name20(MODNAM);
  unitio::WRITE(IOUT,
                "('1'///28X,27('*')/28X,'*',25X,'*'/28X,'* LOCAL STRESS RESULTANTS *'/"
                "28X,'*  FOR ELEMENT GROUP',I3,'   *'/28X,'*  ',5A4,'   *'/28X,'*',25X,'*'/"
                "28X,27('*')//)",
                IGRP, unitio::ftextarr(name.data(), 4, 5));
}

const char* stateLetter(const double& word) {
  // The integer is read from the word's bytes, not converted from its double value; 0 and 1 both
  // give E.
  return intInReal(word) == 2 ? "P" : "E";
}
