# The README and docs/ link to each other and to their pictures: every relative link must name a
# file that is there and every heading anchor a heading that is there, on the real pages and
# on planted breaks.
# Python over text files, none of our C++: the sanitizer build leaves it to the ordinary one.
if(NOT MARVOLT_SANITIZE)
  find_program(PYTHON3 python3 REQUIRED)
  add_test(NAME docs_links_check
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/links_test.sh ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_links.py
            ${CMAKE_SOURCE_DIR})
endif()
