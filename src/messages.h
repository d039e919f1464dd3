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
    "  kestran FILE              FILE as CSV on standard output; - is standard input",
    "  kestran --check-rv [FILE] check an RV file (TESKAR_RV.data by default) for",
    "                            what makes the lookup miss records",
    "  kestran -h | --help       this text",
    "  kestran -V | --version    the version",
    "",
    "A pipe, FIFO or device is read to its end. A file named - is reached as ./-,",
    "one named like an option as ./--help, ./-h and so on.",
    "The RV file TESKAR_RV.data is taken from the current directory only.",
    "",
    "Exit status:",
    "  0    the catalogue was written, or this text, the usage text or the version;",
    "       --check-rv: the RV file is sound",
    "  1    the star file, or the RV file to check, was not found (message on",
    "       standard error)",
    "  2    --check-rv: the RV file is unsound, the lookup can miss records",
    "  217  a file or console operation failed; the report is on standard error",
    "",
#if defined(_WIN32)
    // The ZIP holds no manual page reader: the page travels as plain text beside the program.
    "Reference: kestran.txt, beside kestran.exe in the ZIP",
#else
    "Manual page: man kestran",
#endif
};

inline constexpr std::string_view help_options[] = {"--help", "-h"};
inline constexpr std::string_view version_options[] = {"--version", "-V"};
inline constexpr std::string_view check_rv_option = "--check-rv";
// The star file path that stands for standard input.
inline constexpr std::string_view standard_input_path = "-";

// The --check-rv report, one line each, numbers after the labels.
inline constexpr struct {
    std::string_view records = "records: ";
    std::string_view out_of_order = "out of order: ";
    std::string_view duplicates = "duplicate ids: ";
    std::string_view partial = "partial last record: ";
    std::string_view bytes = " bytes";
    std::string_view sound = "sound";
    std::string_view unsound = "unsound: the lookup can miss records";
} check_rv_texts;

// Under the meter's rule, after a run that had an RV file:
// "<W> stars written, <F> flagged with RV data, <M> found in TESKAR_RV.data".
inline constexpr std::string_view summary_written = " stars written, ";
inline constexpr std::string_view summary_flagged = " flagged with RV data, ";
inline constexpr std::string_view summary_found = " found in TESKAR_RV.data";

inline constexpr std::string_view not_found_message = "Fichier non trouve/File not found";

}  // namespace kestran
