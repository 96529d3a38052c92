# Copies SRC to DST only when DST does not exist, so a user's settings survive every build.
if(NOT EXISTS "${DST}")
  file(COPY_FILE "${SRC}" "${DST}")
endif()
