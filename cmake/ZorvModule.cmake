# The unity build glues a module's sources in batches, in file-name order, so
# a source that uses a helper private to an earlier one of its batch builds
# there and nowhere else. The same batches glued back to front put every such
# use before the helper, where it fails as it does file by file, for the price
# of a unity build. Groups `sources` (a variable's name) into the batches the
# unity build would make and reverses the list.
macro(zorv_reverse_unity_batches sources)
    set(_index 0)
    # CMake's default is 8; 0 is one batch.
    set(_batch_size 8)
    if(DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
        set(_batch_size ${CMAKE_UNITY_BUILD_BATCH_SIZE})
    endif()
    foreach(_file ${${sources}})
        if(_file MATCHES "\\.cpp$")
            set(_batch 0)
            if(_batch_size GREATER 0)
                math(EXPR _batch "${_index} / ${_batch_size}")
            endif()
            set_source_files_properties(${_file} PROPERTIES UNITY_GROUP batch${_batch})
            math(EXPR _index "${_index} + 1")
        endif()
    endforeach()
    list(REVERSE ${sources})
endmacro()

# One static library per source folder. Each folder's CMakeLists calls
#   zorv_module(NAME <name> DEPS <other modules or Qt targets>)
# and every .cpp and .h directly in the folder is part of it.
function(zorv_module)
    cmake_parse_arguments(M "" "NAME" "DEPS" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(CMAKE_UNITY_BUILD AND ZORV_UNITY_REVERSED)
        zorv_reverse_unity_batches(_src)
    endif()
    add_library(zorv_${M_NAME} STATIC ${_src})
    if(CMAKE_UNITY_BUILD AND ZORV_UNITY_REVERSED)
        set_target_properties(zorv_${M_NAME} PROPERTIES UNITY_BUILD_MODE GROUP)
    endif()
    # Modules reach each other through src/; an installed host sees include/ only.
    target_include_directories(zorv_${M_NAME} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
                                                     $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
    target_link_libraries(zorv_${M_NAME} PUBLIC ${M_DEPS})
    set_property(GLOBAL APPEND PROPERTY ZORV_MODULES zorv_${M_NAME})
endfunction()

# A GoogleTest program run by CTest as one test. Every .cpp in the calling
# folder belongs to it unless SOURCES is given.
function(zorv_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    if(NOT T_SOURCES)
        file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    add_executable(test_${T_NAME} ${T_SOURCES})
    target_link_libraries(test_${T_NAME} PRIVATE zorv_test_support ${T_LIBS})
    add_test(NAME ${T_NAME} COMMAND test_${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()


# Adds every folder below the current one that has a CMakeLists.txt, so a new
# subsystem folder needs no edit of a shared file.
function(zorv_add_tree)
    file(GLOB_RECURSE _lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT _lists)
    foreach(_list ${_lists})
        get_filename_component(_dir ${_list} DIRECTORY)
        file(RELATIVE_PATH _rel ${CMAKE_CURRENT_SOURCE_DIR} ${_dir})
        add_subdirectory(${_dir} ${CMAKE_CURRENT_BINARY_DIR}/${_rel})
    endforeach()
endfunction()
