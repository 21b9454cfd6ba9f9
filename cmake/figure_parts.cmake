# The figure's file names, read out of its table (mesh/figure_parts.h, one part a row),
# so that the builds, the web page and the scripts name no copy of them:
#   SCENE_FIGURE_MESH_FILES     the three meshes, in the table's order
#   SCENE_FIGURE_PICTURE_FILES  the three pictures
#   SCENE_FIGURE_PICTURE_SIZES  the pictures' sizes (a side, in pixels)
#   SCENE_FIGURE_FILES          the six: meshes, then pictures
set(figure_table ${CMAKE_CURRENT_LIST_DIR}/../mesh/figure_parts.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${figure_table})
file(STRINGS ${figure_table} figure_rows REGEX "^ *{SLOT_[A-Z]+,")
set(SCENE_FIGURE_MESH_FILES "")
set(SCENE_FIGURE_PICTURE_FILES "")
set(SCENE_FIGURE_PICTURE_SIZES "")
foreach(row IN LISTS figure_rows)
    if(NOT row MATCHES "\"([^\"]+)\", *\"([^\"]+[.]x)\", *\"([^\"]+[.]bmp)\", *([0-9]+)")
        message(FATAL_ERROR "mesh/figure_parts.h: cannot read the part of: ${row}")
    endif()
    list(APPEND SCENE_FIGURE_MESH_FILES ${CMAKE_MATCH_2})
    list(APPEND SCENE_FIGURE_PICTURE_FILES ${CMAKE_MATCH_3})
    list(APPEND SCENE_FIGURE_PICTURE_SIZES ${CMAKE_MATCH_4})
endforeach()
list(LENGTH SCENE_FIGURE_MESH_FILES figure_part_count)
if(NOT figure_part_count EQUAL 3)
    message(FATAL_ERROR "mesh/figure_parts.h: ${figure_part_count} parts read, not 3")
endif()
set(SCENE_FIGURE_FILES ${SCENE_FIGURE_MESH_FILES} ${SCENE_FIGURE_PICTURE_FILES})
