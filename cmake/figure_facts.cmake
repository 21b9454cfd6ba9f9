# The figure's facts (figure/figure.json), written at configure time by
# figure/generate_facts.py into SCENE_GENERATED_DIR: the C++ header figure/figure_facts.h
# (on every target's include path), the Blender add-on's figure_parts.py, and the lists
# read here, so that the builds, the web page, the manual pages and the scripts name no
# copy of them:
#   SCENE_FIGURE_PART_NAMES     the three parts, in the order of loading
#   SCENE_FIGURE_MESH_FILES     their meshes
#   SCENE_FIGURE_PICTURE_FILES  their pictures
#   SCENE_FIGURE_PICTURE_SIZES  the pictures' sizes (a side, in pixels)
#   SCENE_FIGURE_FILES          the six: meshes, then pictures
#   SCENE_FIGURE_RECORD_LIMIT   the most records a section of a mesh file counts
#   SCENE_MESH_KEYWORDS         the sections' keywords
#   SCENE_PAGE_SCAN_CODES       the web page's scan codes of the camera's keys
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(SCENE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(figure_facts ${PROJECT_SOURCE_DIR}/figure/figure.json)
set(figure_facts_generator ${PROJECT_SOURCE_DIR}/figure/generate_facts.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${figure_facts} ${figure_facts_generator})
execute_process(
    COMMAND ${Python3_EXECUTABLE} ${figure_facts_generator} ${figure_facts} ${SCENE_GENERATED_DIR}
    RESULT_VARIABLE figure_facts_result)
if(NOT figure_facts_result EQUAL 0)
    message(FATAL_ERROR "figure/figure.json: the figure's facts could not be written")
endif()
include(${SCENE_GENERATED_DIR}/figure_facts.cmake)
include_directories(${SCENE_GENERATED_DIR})
