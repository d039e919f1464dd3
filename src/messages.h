#pragma once
// The converter's own texts, byte for byte; the é is the two UTF-8 bytes C3 A9.
#include <string_view>

namespace kestran {

inline constexpr std::string_view usage_lines[] = {
    "Usage : KESTRAN fichier.stbk",
    "Fournit le contenu d'un fichier .stbk en ASCII au format CSV, incluant les donn\xC3\xA9"
    "es de vitesse radiale si existantes dans le fichier TESKAR_RV.data.",
    "Gives content of a .stbk file in ASCII .csv format, including radial velocity data when "
    "exist in the TESKAR_RV.data file",
};

// What --help adds after the usage text.
inline constexpr std::string_view help_lines[] = {
    "",
    "The RV file TESKAR_RV.data is taken from the current directory only.",
    "A star file named --help or --version is reached as ./--help or ./--version.",
    "",
    "Exit status:",
    "  0    the catalogue was written, or this text, the usage text or the version",
    "  1    the star file was not found (the message is on standard error)",
    "  217  a file or console operation failed; the report is on standard error",
    "",
    "Manual page: man kestran",
};

inline constexpr std::string_view help_option = "--help";
inline constexpr std::string_view version_option = "--version";

inline constexpr std::string_view not_found_message = "Fichier non trouve/File not found";

inline constexpr std::string_view star_header =
    "source_id,AD,Declinaison,mag_G,mag_BP,mag_RP,parallaxe,PMRA,PMDec";
inline constexpr std::string_view rv_header = ",VR,Teff,Rayon,Luminosite";

}  // namespace kestran
