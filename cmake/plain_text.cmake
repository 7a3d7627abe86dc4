# cmake -DIN=FILE -DOUT=FILE -P plain_text.cmake: the guide as lowdown's
# terminal output gives it, made plain: no blanks at line ends, the
# sub-headings without their "## " mark, and code blocks without the "| "
# that lowdown sets before each of their lines (two blanks in its place, so
# that a block keeps its columns and stands in from the text around it).
file(READ ${IN} text)
string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
string(REPLACE "\n## " "\n" text "${text}")
string(REGEX REPLACE "\n( *)\\| " "\n\\1  " text "${text}")
string(REGEX REPLACE "\n( *)\\|\n" "\n\n" text "${text}")
file(WRITE ${OUT} "${text}")
