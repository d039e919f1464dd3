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

inline constexpr std::string_view not_found_message = "Fichier non trouve/File not found";

inline constexpr std::string_view star_header =
    "source_id,AD,Declinaison,mag_G,mag_BP,mag_RP,parallaxe,PMRA,PMDec";
inline constexpr std::string_view rv_header = ",VR,Teff,Rayon,Luminosite";

}  // namespace kestran
