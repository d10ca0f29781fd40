# The same conversion in awk, as a user without symconv would write it.
# Run with: LC_ALL=C mawk -f bench/symconv.awk LISTING > OUT
BEGIN { RS = "\r\n?"; ORS = "\r\n" }
phase == 0 {
  if (substr($0, 1, 26) == "*** Public symbol list ***") phase = 1
  next
}
{
  line = substr($0, 1, 255)
  if (length(line) < 32) next
  if (substr(line, 1, 22) != "                     F") next
  if (substr(line, 27, 1) != "H") next
  digits = toupper(substr(line, 23, 4))
  if (digits !~ /^[EF][0-9A-F][0-9A-F][0-9A-F]$/) next
  print "F" digits "," substr(line, 32) "(3), 3"
}
