# The web build's libraries, flags and page. The libraries come from tools/web-deps.sh, built from
# Debian's source packages into VELK_WEB_DEPS; they are linked by path, since Emscripten takes
# "-lSDL2" for its own downloading port.
set(VELK_WEB_DEPS "${CMAKE_SOURCE_DIR}/build-web/deps" CACHE PATH "The web build's libraries")
if(NOT EXISTS "${VELK_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "${VELK_WEB_DEPS} has no web libraries: run tools/web-deps.sh (make web does)")
endif()

# Worker threads (art cache, service worker, fetches) need shared memory in every object file.
add_compile_options(-pthread -fexceptions)
add_link_options(-pthread -fexceptions)
# The toolchain's standard library lacks a few C++20 pieces; the compat headers give them.
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/src/platform/web/compat)
set(THREADS_PREFER_PTHREAD_FLAG ON)

function(velk_web_lib target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${VELK_WEB_DEPS}/lib/${file}"
                        INTERFACE_INCLUDE_DIRECTORIES "${VELK_WEB_DEPS}/include;${VELK_WEB_DEPS}/include/SDL2")
endfunction()
velk_web_lib(SDL2::SDL2 libSDL2.a)
velk_web_lib(velk_web_freetype libfreetype.a)
velk_web_lib(velk_web_harfbuzz libharfbuzz.a)
velk_web_lib(SDL2_ttf::SDL2_ttf libSDL2_ttf.a)
set_property(TARGET SDL2_ttf::SDL2_ttf PROPERTY INTERFACE_LINK_LIBRARIES "velk_web_harfbuzz;velk_web_freetype;SDL2::SDL2")
velk_web_lib(SDL2_image::SDL2_image libSDL2_image.a)
set_property(TARGET SDL2_image::SDL2_image PROPERTY INTERFACE_LINK_LIBRARIES SDL2::SDL2)
velk_web_lib(SDL2_mixer::SDL2_mixer libSDL2_mixer.a)
set_property(TARGET SDL2_mixer::SDL2_mixer PROPERTY INTERFACE_LINK_LIBRARIES SDL2::SDL2)
velk_web_lib(box2d::box2d libbox2d.a)
velk_web_lib(SQLite::SQLite3 libsqlite3.a)
velk_web_lib(ZLIB::ZLIB libz.a)
# freetype reads compressed fonts through it.
set_property(TARGET velk_web_freetype PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
# Debian's nlohmann-json is header-only; its folder alone is put on the path, never the rest of
# /usr/include, whose headers are the desktop's.
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann-json3-dev is missing")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/json-include)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/json-include/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/json-include)

# What the platform library needs in the browser beyond the shared libraries: nothing to link;
# the fetch and file-system parts come with the page's link flags.
function(velk_web_platform target)
endfunction()

# The game as a page: velk.html, velk.js, velk.wasm, velk.worker.js and velk.data (the tables
# and the Latin font) in the build folder, and the CJK faces in fonts/cjk/ beside them.
set(VELK_WEB_FONTS "${CMAKE_BINARY_DIR}/fonts")
# SDL's audio and timers call these JavaScript helpers; a file, since no generator passes a "$" intact.
file(WRITE ${CMAKE_BINARY_DIR}/library-funcs.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
function(velk_web_page target)
  set(web ${CMAKE_SOURCE_DIR}/src/platform/web)
  add_custom_command(OUTPUT ${VELK_WEB_FONTS}/fonts.stamp
    COMMAND ${CMAKE_SOURCE_DIR}/tools/web-fonts.sh ${CMAKE_SOURCE_DIR}/assets ${VELK_WEB_FONTS}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/web-fonts.sh ${CMAKE_SOURCE_DIR}/assets/table/string
            ${CMAKE_SOURCE_DIR}/assets/table/LumerfoldGames
    COMMENT "The page's fonts")
  add_custom_target(velk_web_fonts DEPENDS ${VELK_WEB_FONTS}/fonts.stamp)
  add_dependencies(${target} velk_web_fonts)
  set_target_properties(${target} PROPERTIES SUFFIX ".html")
  # A thread can start only from workers made before the frame loop blocks on it: enough of them for
  # the painters, the art cache's writes, the service and a fetch, and past that pthread_create
  # fails (the art cache then paints on the calling thread) instead of hanging the page.
  target_link_options(${target} PRIVATE
    -sPTHREAD_POOL_SIZE=12 -sPTHREAD_POOL_SIZE_STRICT=2 -sFETCH=1 -lidbfs.js -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=268435456
    -sMINIFY_HTML=0 -sEXIT_RUNTIME=0 -sTOTAL_STACK=5242880
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/library-funcs.json"
    "-sEXPORTED_RUNTIME_METHODS=['FS','ENV']"
    # The socket calls that the C library keeps need these two from the wasm side.
    "-sEXPORTED_FUNCTIONS=['_main','_htons','_ntohs','_velk_font_arrived']"
    "SHELL:--pre-js ${web}/page.js" "SHELL:--shell-file ${web}/shell.html"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
    "SHELL:--preload-file ${VELK_WEB_FONTS}/packed@/fonts")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${web}/page.js ${web}/shell.html)
endfunction()
