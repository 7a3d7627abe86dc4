# cmake -DIN=FILE -DOUT=FILE -P plain_text.cmake: the guide as lowdown's
# terminal output gives it, made plain: no blanks at line ends, and the
# sub-headings without their "## " mark.
file(READ ${IN} text)
string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
string(REPLACE "\n## " "\n" text "${text}")
file(WRITE ${OUT} "${text}")
