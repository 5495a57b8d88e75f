#!/usr/bin/perl
# png2pdf.pl IN.png OUT.pdf DPI
#
# Wraps a PNG picture in a one-page PDF whose page is the picture's size at
# DPI dots per inch, so that gropdf's pdfpic can place it in the manual.
# The PNG must be 8-bit RGB, not interlaced, without alpha (build.sh has
# ImageMagick write it so). Its compressed image data goes into the PDF as it
# is, with the PNG predictor, so nothing is decoded or recompressed. (Debian's
# ImageMagick policy does not let convert write PDF or EPS itself.)
use strict;
use warnings;

my ($in, $out, $dpi) = @ARGV;
die "usage: png2pdf.pl IN.png OUT.pdf DPI\n" unless defined $dpi && $dpi > 0;

open(my $fh, '<:raw', $in) or die "png2pdf: cannot read $in: $!\n";
my $png = do { local $/; <$fh> };
close $fh;
die "png2pdf: $in is not a PNG file\n" unless substr($png, 0, 8) eq "\x89PNG\r\n\x1a\n";

my ($width, $height, $idat) = (0, 0, '');
my $pos = 8;
while ($pos + 8 <= length $png) {
    my ($len, $type) = unpack('N a4', substr($png, $pos, 8));
    my $data = substr($png, $pos + 8, $len);
    if ($type eq 'IHDR') {
        my ($depth, $colour, $interlace);
        ($width, $height, $depth, $colour, undef, undef, $interlace) = unpack('N N C C C C C', $data);
        die "png2pdf: $in must be 8-bit RGB without alpha, not interlaced\n"
            unless $depth == 8 && $colour == 2 && $interlace == 0;
    } elsif ($type eq 'IDAT') {
        $idat .= $data;
    } elsif ($type eq 'IEND') {
        last;
    }
    $pos += 12 + $len;
}
die "png2pdf: $in holds no picture\n" unless $width && $height && length $idat;

my $w = sprintf('%.2f', $width * 72 / $dpi);
my $h = sprintf('%.2f', $height * 72 / $dpi);
my $content = "q $w 0 0 $h 0 0 cm /Im0 Do Q\n";
my @objects = (
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 $w $h] "
        . "/Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>",
    "<< /Type /XObject /Subtype /Image /Width $width /Height $height "
        . "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
        . "/DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns $width >> "
        . "/Length " . length($idat) . " >>\nstream\n$idat\nendstream",
    "<< /Length " . length($content) . " >>\nstream\n${content}endstream",
);

my $pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
my @offsets;
for my $i (0 .. $#objects) {
    push @offsets, length $pdf;
    $pdf .= ($i + 1) . " 0 obj\n$objects[$i]\nendobj\n";
}
my $xref = length $pdf;
$pdf .= "xref\n0 " . (@objects + 1) . "\n0000000000 65535 f \n";
$pdf .= sprintf("%010d 00000 n \n", $_) for @offsets;
$pdf .= "trailer\n<< /Size " . (@objects + 1) . " /Root 1 0 R >>\nstartxref\n$xref\n%%EOF\n";

open(my $oh, '>:raw', $out) or die "png2pdf: cannot write $out: $!\n";
print $oh $pdf;
close $oh or die "png2pdf: cannot write $out: $!\n";
