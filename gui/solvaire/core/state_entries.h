// The 49 entries of the toolbar's state list, in its order: the two-letter code, " ( ", the
// state's name and " )" (the 48 contiguous states and the District of Columbia, spelt as the
// picker shows them). The code, the first two characters, is what the list's users read.
#pragma once

#include <array>
#include <string_view>

namespace kestrand::solvaire {

inline constexpr std::array<std::string_view, 49> kStateEntries = {
    "AL ( Alabama )",       "AR ( Arkansas )",       "AZ ( Arizona )",        "CA ( California )",
    "CO ( Colorado )",      "CT ( Connecticut )",    "DC ( Washington DC )",  "DE ( Delaware )",
    "FL ( Florida )",       "GA ( Georgia )",        "IA ( Iowa )",           "ID ( Idaho )",
    "IL ( Illinois )",      "IN ( Indiana )",        "KS ( Kansas )",         "KY ( Kentucky )",
    "LA ( Louisisana )",    "MA ( Massachusetts )",  "MD ( Maryland )",       "ME ( Maine )",
    "MI ( Michigan )",      "MN ( Minnesota )",      "MO ( Missouri )",       "MS ( Mississippi )",
    "MT ( Montana )",       "NC ( North Carolina )", "ND ( North Dakota )",   "NE ( Nebraska )",
    "NH ( New Hampshire )", "NJ ( New Jersey )",     "NM ( New Mexico )",     "NV ( Nevada )",
    "NY ( New York )",      "OH ( Ohio )",           "OK ( Oklahoma )",       "OR ( Oregon )",
    "PA ( Pennsylvania )",  "RI ( Rhode Island )",   "SC ( South Carolina )", "SD ( South Dakota )",
    "TN ( Tennessee )",     "TX ( Texas )",          "UT ( Utah )",           "VA ( Virginia )",
    "VT ( Vermont )",       "WA ( Washington )",     "WI ( Wisconsin )",      "WV ( West Verginia )",
    "WY ( Wyoming )",
};

// The code of an entry: its first two characters.
inline constexpr std::string_view state_entry_code(std::string_view entry) {
  return entry.substr(0, 2);
}

// The name of an entry: between " ( " and " )".
inline constexpr std::string_view state_entry_name(std::string_view entry) {
  return entry.substr(5, entry.size() - 7);
}

}  // namespace kestrand::solvaire
