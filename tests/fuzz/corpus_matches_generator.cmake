# Runs make_fuzz_corpus into a scratch folder and compares: every seed it writes must lie in
# the committed corpus with the same bytes, and every committed file it does not write must be
# a kept finding (finding_*). Otherwise the seeds and the corpus have drifted apart.
#   cmake -D GENERATOR=... -D CORPUS=tests/fuzz/corpus -D WORK=scratch -P corpus_matches_generator.cmake
foreach(path IN ITEMS GENERATOR CORPUS WORK)
    get_filename_component(${path} "${${path}}" ABSOLUTE)
endforeach()

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${GENERATOR}" "${WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_fuzz_corpus failed: ${status}")
endif()

file(GLOB_RECURSE written RELATIVE "${WORK}" "${WORK}/*")
file(GLOB_RECURSE committed RELATIVE "${CORPUS}" "${CORPUS}/*")
if(NOT written)
    message(FATAL_ERROR "make_fuzz_corpus wrote no seed")
endif()

set(problems "")
foreach(seed IN LISTS written)
    if(NOT EXISTS "${CORPUS}/${seed}")
        string(APPEND problems "\n  ${seed}: written, not committed")
    else()
        file(SHA256 "${WORK}/${seed}" written_hash)
        file(SHA256 "${CORPUS}/${seed}" committed_hash)
        if(NOT written_hash STREQUAL committed_hash)
            string(APPEND problems "\n  ${seed}: the committed bytes differ from those written")
        endif()
    endif()
endforeach()
foreach(file IN LISTS committed)
    get_filename_component(name "${file}" NAME)
    if(NOT EXISTS "${WORK}/${file}" AND NOT name MATCHES "^finding_")
        string(APPEND problems "\n  ${file}: committed, but neither written nor a finding_ file")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")

if(problems)
    message(FATAL_ERROR "tests/fuzz/corpus differs from what make_fuzz_corpus writes:${problems}\n"
                        "Rewrite it as tests/fuzz/README.md says, or mend the seeds.")
endif()
list(LENGTH written count)
message(STATUS "tests/fuzz/corpus holds the ${count} seeds make_fuzz_corpus writes")
