# Hardening checks: the fuzz targets replayed over their saved inputs, a long seeded soak of
# the whole game, and the game started with each media file missing or damaged.
set(hardening_dir ${CMAKE_CURRENT_LIST_DIR})

# In the ordinary and sanitizer builds the fuzz targets come with their replay driver.
if(NOT MARVOLT_FUZZ)
  add_subdirectory(${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_BINARY_DIR}/fuzz)
endif()

# The input generator of the soak and the checker of the simulator's state lines.
add_executable(soak_input ${hardening_dir}/soak_input.cpp)
add_executable(state_check ${hardening_dir}/state_check.cpp)

set(hardening_work ${CMAKE_CURRENT_BINARY_DIR}/hardening-work)
set(hardening_media ${CMAKE_BINARY_DIR}/media)
# In the sanitizer build: fontconfig keeps its configuration until the process ends, nothing
# else may leak; and no single allocation may pass 512 MB (the largest picture the kit accepts
# needs a quarter of that), so a file claiming a huge size fails the run instead of passing.
set(hardening_env "LSAN_OPTIONS=suppressions=${hardening_dir}/lsan.supp:print_suppressions=0"
                  "ASAN_OPTIONS=max_allocation_size_mb=512")

# The checker itself must refuse broken states, or every soak would pass.
add_test(NAME hardening_state_check_cases
  COMMAND bash ${hardening_dir}/state_check_cases.sh $<TARGET_FILE:state_check>)
set_tests_properties(hardening_state_check_cases PROPERTIES ENVIRONMENT "${hardening_env}")

# Soak: per stage, three seeded runs of 20000 passes (five and a half minutes of play each). The
# first game of each run is flown through the map to the boss (stage 1: to the clear), whose
# body the ship then follows with its fire (the early bosses fall, the later ones mostly win);
# random rounds follow, ending mostly in game overs. Enemies can still shoot the flown ship
# down, so the boss is demanded of the three runs together.
foreach(stage RANGE 1 6)
  if(stage EQUAL 1)
    set(expect clear=2)
  else()
    set(expect boss=2)
  endif()
  add_test(NAME hardening_soak_stage${stage}
    COMMAND bash ${hardening_dir}/soak.sh $<TARGET_FILE:marvolt-sim> $<TARGET_FILE:soak_input>
            $<TARGET_FILE:state_check> ${hardening_media} ${hardening_work} ${stage} 20000
            1${stage} 2${stage} 3${stage} -- ${expect} over=3)
  set_tests_properties(hardening_soak_stage${stage} PROPERTIES TIMEOUT 900 ENVIRONMENT "${hardening_env}")
endforeach()

# Each file of the media set missing, empty, truncated or claiming a huge size.
set(hardening_media_files
  gametitle.bmp gameoption.bmp score.bmp "how to play1.bmp" "how to play2.bmp" stageselect.bmp
  100p100black.bmp back01.bmp back02.jpg jiki.bmp tama.bmp bakuen.bmp bakuenj.bmp teki03.bmp
  tekitama.bmp zako01.bmp map01.bmp
  music16.wav music04.wav bom35.wav don18_c.wav shoot22.wav power33.wav hit_p07.wav gun11_r.wav
  map01.dat map02.dat map03.dat map04.dat map05.dat map06.dat zako01.pat)
foreach(file IN LISTS hardening_media_files)
  string(REPLACE " " "_" name "${file}")
  add_test(NAME hardening_media_${name}
    COMMAND bash ${hardening_dir}/media_matrix.sh $<TARGET_FILE:marvolt-sim> $<TARGET_FILE:soak_input>
            $<TARGET_FILE:state_check> ${hardening_media} ${hardening_work} ${file})
  set_tests_properties(hardening_media_${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "${hardening_env}")
endforeach()
