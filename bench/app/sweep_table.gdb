# Prints the cache-size sweep's table when the program leaves the sweep: the rate of every
# size (3 … 64; 0 where not measured) and the disks' draw calls a frame. The breakpoint lies
# after the sweep's last measured window, so it changes no measurement.
#
#   gdb -q -batch -nx -x bench/app/sweep_table.gdb --args build/bin/ardentis --batch
set pagination off
set print thread-events off
set print inferior-events off
set print elements 100
set print repeats unlimited
set confirm off
break TVCacheStartTestingState::Activate if Leaving
commands
silent
printf "sweep rates: "
output this->SizeFps.values_
printf "\n"
set $disk = 0
set $calls = 0
while $disk < 10
  set $calls = $calls + this->App->Disks._M_elems[$disk].RepeatCount
  set $disk = $disk + 1
end
printf "sweep draw calls: %d\n", $calls
continue
end
run
if $_isvoid($_exitcode)
  printf "program exit: none\n"
else
  printf "program exit: %d\n", $_exitcode
end
