# One static library per source folder. Each folder's CMakeLists calls
#   zorv_module(NAME <name> DEPS <other modules or Qt targets>)
# and every .cpp and .h directly in the folder is part of it.
function(zorv_module)
    cmake_parse_arguments(M "" "NAME" "DEPS" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(zorv_${M_NAME} STATIC ${_src})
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
