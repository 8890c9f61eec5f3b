# The probe-credit sweep's plot, drawn by credit_table.mjs, which sets:
#   elo    data: credit, Elo, low, high; one block per series (two blank lines between), in
#          order of credit, the starting credit at 0 among them
#   width  data: credit, expansions a move, probe nodes a probed child
#   out, nseries, titles (the series' names, "|" between), haswidth, stats_text
set encoding utf8
set terminal pngcairo size 1400,560 font 'sans,11'
set output out
set multiplot layout 1,2 title "Probe credit against the starting credit (2.8 M), self-play" font 'sans,13'
set grid
set logscale x 10
set format x "%.0s %c"
set xlabel "credit\\_nps (log scale)"
set key top left opaque box

set title "Elo difference against 2.8 M (95%)"
set ylabel "Elo"
set xrange [5e5:4e8]
set arrow 1 from 5e5, first 0 to 4e8, first 0 nohead dashtype 2 linecolor rgb '#808080'
plot for [i=0:nseries-1] elo index i using ($1 * (1 + 0.04 * i)):2:3:4 with yerrorlines pointtype 7 + 2 * i pointsize 1.3 \
       linewidth 2 title system("echo '".titles."' | cut -d'|' -f".(i + 1))
unset arrow 1

if (haswidth) {
  set title "Depth against width: ".stats_text
  set ylabel "per move / per child (log scale)"
  set logscale y 10
  set yrange [1:*]
  plot width using 1:2 with linespoints pointtype 5 pointsize 1.2 linewidth 2 title "expansions a move", \
       width using 1:3 with linespoints pointtype 9 pointsize 1.4 linewidth 2 title "probe nodes a probed child"
} else {
  set title "No depth figures"
  unset logscale x
  unset border
  unset tics
  unset xlabel
  unset ylabel
  plot [0:1][0:1] -1 notitle
}
unset multiplot
