# Sanitizer and fuzzing builds.
#   PORVANE_SANITIZE: AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer over
#     the whole tree; any undefined behaviour stops the program rather than just printing.
#   PORVANE_FUZZ: the same plus coverage for libFuzzer, and the fuzz targets in tests/fuzz
#     (clang only: libFuzzer ships with it).
option(PORVANE_SANITIZE "Build with AddressSanitizer, LeakSanitizer and UBSan" OFF)
option(PORVANE_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(PORVANE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "PORVANE_FUZZ needs clang (libFuzzer), not ${CMAKE_CXX_COMPILER_ID}: "
                      "configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()

# What a program linking our static libraries must pass too (the install test's consumer).
set(PORVANE_SANITIZER_LINK_FLAGS "")
if(PORVANE_SANITIZE OR PORVANE_FUZZ)
  set(PORVANE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  list(JOIN PORVANE_SANITIZER_FLAGS " " PORVANE_SANITIZER_LINK_FLAGS)
  add_compile_options(${PORVANE_SANITIZER_FLAGS} -fno-omit-frame-pointer)
  add_link_options(${PORVANE_SANITIZER_FLAGS})
endif()

if(PORVANE_FUZZ)
  # Coverage feedback in every library the targets reach; only the targets link libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
