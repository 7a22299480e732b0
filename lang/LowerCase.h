#pragma once
// Lower case for every letter of a UTF-8 text, not only the ASCII ones ("MÄRCHEN" gives
// "märchen"), with Unicode's case mapping, the same in every locale. Bytes that are not valid
// UTF-8 have no letters to speak of: such a text has only its ASCII letters lowered.
#include <string>

std::string LowerCaseText(const std::string& text);
