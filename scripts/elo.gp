# The gauntlet's plot, drawn by gauntlet.mjs, which sets:
#   perf   data: opponent rating, performance, low, high, bound (0 none, 1 lower, 2 upper), name
#   score  data: index, score %, low %, high %, name
#   out, title_text, nrated, nopp, nlower, nupper (the counts of bounds), xmin, xmax, ymin, ymax
#   (the axes of the left plot), overall (1 when the overall performance is finite), overall_y,
#   overall_lo, overall_hi (its interval, open ends drawn far out) and overall_text (its legend)
set encoding utf8
set terminal pngcairo size 1400,600 font 'sans,11'
set output out
set multiplot layout 1,2 title title_text font 'sans,13'
set grid
set key bottom right opaque box

if (nrated > 0) {
  set title "Performance rating against each rated opponent (95%)"
  set xlabel "opponent rating"
  set ylabel "Quorvane performance"
  set xrange [xmin:xmax]
  set yrange [ymin:ymax]
  if (overall) {
    set object 1 rectangle from graph 0, first overall_lo to graph 1, first overall_hi \
      fillcolor rgb '#2060c0' fillstyle transparent solid 0.12 noborder behind
  }
  plot x with lines dashtype 2 linecolor rgb '#808080' title "equal strength", \
       (overall ? overall_y : 1/0) with lines linecolor rgb '#2060c0' linewidth 2 \
         title (overall ? overall_text : ""), \
       perf using 1:($5 == 0 ? $2 : 1/0):3:4 with yerrorbars pointtype 7 pointsize 1.5 \
         linecolor rgb '#c03020' title (nrated > nlower + nupper ? "against one opponent" : ""), \
       perf using 1:($5 == 1 ? $2 : 1/0):3:4 with yerrorbars pointtype 9 pointsize 1.5 \
         linecolor rgb '#c03020' title (nlower > 0 ? "100%: lower bound" : ""), \
       perf using 1:($5 == 2 ? $2 : 1/0):3:4 with yerrorbars pointtype 11 pointsize 1.5 \
         linecolor rgb '#c03020' title (nupper > 0 ? "0%: upper bound" : ""), \
       perf using 1:2:6 with labels offset 0,1.5 font 'sans,9' notitle
  unset object 1
} else {
  set title "No rated opponent"
  unset xlabel; unset ylabel
  set xrange [0:1]; set yrange [0:1]
  plot 1/0 notitle
}

set title "Score against each opponent (95%)"
set xlabel ""
set ylabel "Quorvane score %"
set xrange [-0.6:nopp - 0.4]
set yrange [0:105]
set xtics rotate by -30 left
set boxwidth 0.6
set style fill solid 0.5 border -1
unset key
set arrow 2 from graph 0, first 50 to graph 1, first 50 nohead dashtype 2 linecolor rgb '#808080'
plot score using 1:2:xtic(5) with boxes linecolor rgb '#2060c0', \
     score using 1:2:3:4 with yerrorbars pointtype 0 linecolor rgb '#000000', \
     score using 1:2:(sprintf("%.0f%%", $2)) with labels offset 0,0.8 font 'sans,9'
unset multiplot
