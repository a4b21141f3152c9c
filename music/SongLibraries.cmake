# The song's file formats and its text, as libraries of their own: the music
# library embeds the song compiler's output, so the compiler cannot link it.
# Included by music/CMakeLists.txt, and by tools/songc when it is built on its
# own (the host's compiler for a cross build) or without the sound side.
#
# tarsk_song_format: the song image (with the player's own check and the tempo
# map that counts its bars), Standard MIDI Files, whole-file reading.
# tarsk_song_text: the song compiler as a library (parse, encode, check the
# show's facts and run the player's image check, MIDI out and in, song text
# out), for the compiler, the capture tool, the LV2 instrument and the studio,
# which compiles the song in-process on each edit.
set(tarsk_song_format_sources SongImage.cpp TempoMap.cpp MidiFile.cpp WholeFile.cpp)
set(tarsk_song_text_sources SongParser.cpp SongWriter.cpp ShowFacts.cpp SongCompile.cpp
                            SongEvents.cpp MidiExport.cpp MidiImport.cpp SongText.cpp)
if(TARGET tarsk_song_text)
    return()
endif()
get_filename_component(song_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

list(TRANSFORM tarsk_song_format_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/ OUTPUT_VARIABLE sources)
add_library(tarsk_song_format STATIC ${sources})
target_include_directories(tarsk_song_format PUBLIC ${song_root})
# The image parser checks patches through the synth's patch map.
if(TARGET tarsk_synth)
    target_link_libraries(tarsk_song_format PUBLIC tarsk_synth)
else()
    target_sources(tarsk_song_format PRIVATE ${song_root}/synth/Patch.cpp)
endif()

list(TRANSFORM tarsk_song_text_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/ OUTPUT_VARIABLE sources)
add_library(tarsk_song_text STATIC ${sources})
target_include_directories(tarsk_song_text PUBLIC ${song_root})
target_link_libraries(tarsk_song_text PUBLIC tarsk_song_format)
